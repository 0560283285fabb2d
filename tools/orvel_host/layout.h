// The agent installation orvel-host builds around the plug-in, because the plug-in finds its record and
// the agent's libraries from the folder of the host executable:
//
//   <root>\orvel-host.exe                 this program, re-launched from here to drive the runs
//   <root>\orvel.dll                      the plug-in under test
//   <root>\kelmRegist.dll                 registration library double, scripted by <root>\doubles.ini, or
//                                         the recording proxy of <root>\integrator\kelmRegist.dll, the
//                                         integrator's own ([server] library_path)
//   <root>\vesk\NAXGetUserDll.dll         user-lookup library double, scripted by <root>\vesk\doubles.ini
//   <root>\vesk\orvel.ini                 the record (left to the plug-in; a pre-set one is written later)
//   <root>\preload\*.dll                  the DLLs the host loads before the plug-in ([host] preload)
//   <root>\received\, <root>\vesk\received\   what the doubles received
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reregist/agent_layout.h"
#include "tools/orvel_host/scenario.h"

namespace orvel::sim {

// One of the agent's names (reregist/agent_layout.h) as the wide-character functions take it: unit by
// unit, since wchar_t is as wide as char16_t on Windows only.
inline std::wstring AgentName(const char16_t* name) {
  const std::u16string_view units(name);
  return std::wstring(units.begin(), units.end());
}

// Where the parts of the layout come from.
struct Kit {
  std::wstring hostExecutable;
  std::wstring plugin;
  std::wstring doublesFolder;  // holds kelm_regist\, nax_get_user\ and preload\ as the build writes them
  std::vector<std::wstring> preload;  // the scenario's [host] preload, as files of this machine, in order
  // The integrator's own libraries ([server] and [user] library_path) as files of this machine; empty:
  // the doubles.
  std::wstring ownRegistration;
  std::wstring ownUserLookup;
};

struct LayoutPaths {
  std::wstring root;
  std::wstring hostExecutable() const { return root + L"\\orvel-host.exe"; }
  std::wstring plugin() const { return root + L"\\orvel.dll"; }
  std::wstring vesk() const { return root + L"\\" + AgentName(reregist::kVeskFolderName); }
  std::wstring record() const { return vesk() + L"\\" + AgentName(reregist::kRecordFileName); }
  std::wstring registLibrary() const { return root + L"\\" + AgentName(reregist::kRegistLibraryName); }
  std::wstring userLookupLibrary() const {
    return vesk() + L"\\" + AgentName(reregist::kUserLookupLibraryName);
  }
  std::wstring preload() const { return root + L"\\preload"; }
  // The integrator's own registration library, behind the recording proxy in registLibrary().
  std::wstring integrator() const { return root + L"\\integrator"; }
  std::wstring ownRegistLibrary() const {
    return integrator() + L"\\" + AgentName(reregist::kRegistLibraryName);
  }
};

// The file a [host] preload entry names: a bare file name one of the kit's preload folder (where the
// build puts the DLLs it can offer, MinGW's shared GCC runtime among them), a path relative to
// `scenarioFolder` or absolute.
std::wstring PreloadSource(const Kit& kit, const std::string& entry, const std::wstring& scenarioFolder);
// The plug-in to load when neither --plugin nor the scenario names one: orvel.dll beside orvel-host.exe
// (`hostFolder`), as the build lays it out, else the one a folder up, as the release's kit lays it out
// (tools\orvel-host.exe beside the archive's orvel.dll); the first when neither exists, for the error.
std::wstring DefaultPlugin(const std::wstring& hostFolder);
// `path` as written in a scenario: relative to `scenarioFolder`, or absolute.
std::wstring FromScenarioFolder(const std::wstring& scenarioFolder, const std::wstring& path);
// Where the DLLs of the scenario's [host] preload are in the layout, in their order.
std::vector<std::wstring> PreloadedFiles(const Scenario& scenario, const LayoutPaths& layout);

// The double DLLs the scenario asks for, as files of the kit (the recording proxy, or the integrator's
// own user-lookup library, for a library_path); empty text for a library the scenario leaves missing.
std::wstring RegistrationDouble(const Kit& kit, const Scenario& scenario);
std::wstring UserLookupDouble(const Kit& kit, const Scenario& scenario);

// The entries of the doubles' scripts ("doubles.ini") for the scenario, in order.
using ScriptEntries = std::vector<std::pair<std::wstring, std::wstring>>;
ScriptEntries RegistrationScript(const Scenario& scenario);
ScriptEntries UserLookupScript(const Scenario& scenario);

// Builds the layout at `layout.root` (created when missing), the scripts as UTF-16 files with a
// byte-order mark. Files a previous run left there (received files and, unless `keepRecord`, the record)
// are removed first, so every session starts from the scenario alone. On failure fills `error` and
// returns false.
bool PrepareLayout(const Kit& kit,
                   const Scenario& scenario,
                   const LayoutPaths& layout,
                   bool keepRecord,
                   std::string& error);

// Replaces the doubles' scripts with those of `scenario` (one run's), from inside the process that has
// them loaded: through the profile functions, whose cache would not see a file written behind it.
void RewriteDoubleScripts(const Scenario& scenario, const LayoutPaths& layout);

// Removes the folder and all it holds; failures are ignored.
void RemoveLayout(const std::wstring& root);

}  // namespace orvel::sim
