// An agent installation around the running test program, which plays the agent's executable: orvel.dll
// and the registration library double beside it, the user-lookup double in "vesk", the doubles' scripts
// ("doubles.ini" in each double's folder) and the record "vesk\orvel.ini". The doubles' files are copied
// from the build; scripts, received files and the record are reset through the calls below. Scripts and
// the record go through the profile functions, which Wine caches per process.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "reregist/agent_layout.h"

namespace orvel::testing {

// One of the agent's names (reregist/agent_layout.h) as the wide-character functions take it.
inline std::wstring AgentName(const char16_t* name) {
  return reinterpret_cast<const wchar_t*>(name);
}

struct AgentSources {
  std::wstring plugin;        // orvel.dll
  std::wstring registration;  // kelmRegist.dll, full or a variant
  std::wstring userLookup;    // NAXGetUserDll.dll
};

// The sources named by the environment: ORVEL_DLL, KELM_DOUBLE, NAX_DOUBLE (Windows paths).
AgentSources SourcesFromEnvironment();

class AgentLayout {
 public:
  // Copies the three libraries into place (replacing older copies), creates "vesk", and empties the
  // scripts, the received files and the record. False from `Ready()` when a copy failed.
  explicit AgentLayout(const AgentSources& sources);
  // The layout an earlier process left around this program, as it stands: copies, creates and resets
  // nothing, so a layout made read-only stays untouched and this process's profile cache holds no copy of
  // its files. False from `Ready()` when one of the three libraries is not in place.
  static AgentLayout Existing();

  bool Ready() const { return ready_; }
  const std::wstring& Folder() const { return folder_; }
  std::wstring VeskFolder() const { return folder_ + L"\\" + AgentName(reregist::kVeskFolderName); }
  std::wstring PluginPath() const { return folder_ + L"\\orvel.dll"; }
  std::wstring RecordPath() const { return VeskFolder() + L"\\" + AgentName(reregist::kRecordFileName); }
  std::wstring RegistLibraryPath() const { return folder_ + L"\\" + AgentName(reregist::kRegistLibraryName); }
  std::wstring UserLookupLibraryPath() const {
    return VeskFolder() + L"\\" + AgentName(reregist::kUserLookupLibraryName);
  }

  // One key of [kelmRegist] or [NAXGetUserDll] in the double's own doubles.ini.
  void ScriptRegistration(const wchar_t* key, const std::wstring& value);
  void ScriptUserLookup(const wchar_t* key, const std::wstring& value);
  // Removes both scripts' sections, every received file and every section of the record.
  void Reset();

  // The bytes a double recorded as "<double>-<what>-<n>.bin"; empty when there is no such file.
  std::optional<std::string> ReceivedByRegistration(const std::wstring& what, int n) const;
  // How many files of that kind the registration double wrote.
  int CountReceivedByRegistration(const std::wstring& what) const;

  std::wstring RecordValue(const wchar_t* key) const;
  void SetRecordValue(const wchar_t* key, const std::wstring& value);

 private:
  AgentLayout() = default;

  std::wstring folder_;
  bool ready_ = false;
};

}  // namespace orvel::testing
