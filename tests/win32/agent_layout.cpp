/*
 * Turns the folder of the running program into an agent installation and lets tests steer and
 * inspect the library doubles in it. The constructor copies the libraries, notes success in
 * `ready_` and then clears leftovers, while `Existing` merely checks that the files are there.
 * Scripts are written as profile keys beside the double they steer, and what the registration
 * double received is read back from numbered files. The paths derive from `folder_`, which must be
 * set first, and scripts must be written after `Reset`, which removes them.
 */
#include "tests/win32/agent_layout.h"
#include "tools/host_support/environment.h"
#include "tools/host_support/whole_file.h"

#include <cwchar>
#include <vector>

namespace orvel::testing {
namespace {

std::wstring ProgramFolder() {
  std::vector<wchar_t> path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::wstring full(path.data(), length);
  // Cuts at the last backslash, so the folder carries no trailing one and the path helpers add
  // their own.
  return full.substr(0, full.find_last_of(L'\\'));
}

void DeleteReceived(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  const std::wstring received = folder + L"\\received";
  HANDLE search = FindFirstFileW((received + L"\\*.bin").c_str(), &found);
  // No "received" folder or no matching file: there is nothing to delete and no handle to close.
  if (search == INVALID_HANDLE_VALUE)
    return;
  do {
    DeleteFileW((received + L"\\" + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

AgentSources SourcesFromEnvironment() {
  return {sim::EnvironmentValue(L"ORVEL_DLL"), sim::EnvironmentValue(L"KELM_DOUBLE"),
          sim::EnvironmentValue(L"NAX_DOUBLE")};
}

AgentLayout::AgentLayout(const AgentSources& sources) : folder_(ProgramFolder()) {
  CreateDirectoryW(VeskFolder().c_str(), nullptr);
  // FALSE lets a copy replace an existing file. The chain stops at the first failure, so later
  // libraries may then be absent.
  ready_ = CopyFileW(sources.plugin.c_str(), PluginPath().c_str(), FALSE) &&
           CopyFileW(sources.registration.c_str(), RegistLibraryPath().c_str(), FALSE) &&
           CopyFileW(sources.userLookup.c_str(), UserLookupLibraryPath().c_str(), FALSE);
  Reset();
}

AgentLayout AgentLayout::Existing() {
  AgentLayout layout;
  layout.folder_ = ProgramFolder();
  layout.ready_ = true;
  for (const std::wstring& library :
       {layout.PluginPath(), layout.RegistLibraryPath(), layout.UserLookupLibraryPath()})
    layout.ready_ = layout.ready_ && GetFileAttributesW(library.c_str()) != INVALID_FILE_ATTRIBUTES;
  return layout;
}

void AgentLayout::ScriptRegistration(const wchar_t* key, const std::wstring& value) {
  WritePrivateProfileStringW(L"kelmRegist", key, value.c_str(), (folder_ + L"\\doubles.ini").c_str());
}

void AgentLayout::ScriptUserLookup(const wchar_t* key, const std::wstring& value) {
  WritePrivateProfileStringW(L"NAXGetUserDll", key, value.c_str(), (VeskFolder() + L"\\doubles.ini").c_str());
}

void AgentLayout::Reset() {
  // A null key removes the whole section with all its keys.
  WritePrivateProfileStringW(L"kelmRegist", nullptr, nullptr, (folder_ + L"\\doubles.ini").c_str());
  WritePrivateProfileStringW(L"NAXGetUserDll", nullptr, nullptr, (VeskFolder() + L"\\doubles.ini").c_str());
  // Every section of the record, also those that a faulty run may have written beside "SYSTEM".
  wchar_t sections[4096] = {};
  GetPrivateProfileSectionNamesW(sections, 4096, RecordPath().c_str());
  // The names stand one after another, each ended by a zero, and an empty name ends the list.
  // Adding the length plus one steps to the next.
  for (const wchar_t* section = sections; *section != L'\0'; section += wcslen(section) + 1)
    WritePrivateProfileStringW(section, nullptr, nullptr, RecordPath().c_str());
  DeleteReceived(folder_);
  DeleteReceived(VeskFolder());
}

std::optional<std::string> AgentLayout::ReceivedByRegistration(const std::wstring& what, int n) const {
  return sim::ReadWholeFile(folder_ + L"\\received\\kelmRegist-" + what + L"-" + std::to_wstring(n) +
                            L".bin");
}

// Counts from 1 up to the first gap: with files 1 and 2 present, the probe for 3 fails and the
// answer is 2.
int AgentLayout::CountReceivedByRegistration(const std::wstring& what) const {
  int n = 0;
  while (ReceivedByRegistration(what, n + 1))
    ++n;
  return n;
}

std::wstring AgentLayout::RecordValue(const wchar_t* key) const {
  wchar_t value[1024] = {};
  // The empty default makes a missing key and an empty value look the same to callers.
  GetPrivateProfileStringW(L"SYSTEM", key, L"", value, 1024, RecordPath().c_str());
  return value;
}

void AgentLayout::SetRecordValue(const wchar_t* key, const std::wstring& value) {
  WritePrivateProfileStringW(L"SYSTEM", key, value.c_str(), RecordPath().c_str());
}

}  // namespace orvel::testing
