#include "tools/orvel_host/layout.h"

#include <windows.h>

#include "platform/win32/unique_resource.h"
#include "tools/doubles/common/script_keys.h"
#include "tools/orvel_host/scenario_keys.h"
#include "tools/orvel_host/win_text.h"

namespace orvel::sim {
namespace {

using platform::win32::UniqueFind;

constexpr const wchar_t* kRegistrationSection = doubles::registration::kSection;
constexpr const wchar_t* kUserLookupSection = doubles::user_lookup::kSection;
// What stands in for a library that is a file by the library's name but no program.
constexpr char kNotALibraryText[] = "a text file by the library's name\r\n";

std::wstring ScriptText(const wchar_t* section, const ScriptEntries& entries) {
  std::wstring text = L"[" + std::wstring(section) + L"]\r\n";
  for (const auto& [key, value] : entries)
    text += key + L"=" + value + L"\r\n";
  return text;
}

// Whether the two paths name one file (however spelt): its volume and file index are the same.
bool SameFile(const std::wstring& first, const std::wstring& second) {
  BY_HANDLE_FILE_INFORMATION info[2] = {};
  const std::wstring* paths[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    const platform::win32::UniqueFileHandle file(CreateFileW(
        paths[i]->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file || !GetFileInformationByHandle(file.get(), &info[i]))
      return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// A file that is already where it is to go stays as it is: copying it onto itself fails with a sharing
// violation (`--layout DIR --plugin DIR\orvel.dll`, or orvel-host started from the layout it prepares).
bool CopyInto(const std::wstring& from, const std::wstring& to, std::string& error) {
  if (SameFile(from, to))
    return true;
  if (CopyFileW(from.c_str(), to.c_str(), FALSE))
    return true;
  const DWORD failure = GetLastError();
  error = "cannot copy " + WideToUtf8(from) + " to " + WideToUtf8(to) + ": " + SystemErrorText(failure);
  return false;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes, std::string& error) {
  if (WriteWholeFile(path, bytes))
    return true;
  const DWORD failure = GetLastError();
  error = "cannot write " + WideToUtf8(path) + ": " + SystemErrorText(failure);
  return false;
}

// The profile functions recognise UTF-16 by the byte-order mark FF FE; without it they would read
// the bytes in the ANSI code page. The raw copy works because wchar_t is a two-byte little-endian
// unit on Windows: a script of 10 units gives 2 + 20 = 22 bytes.
bool WriteScript(const std::wstring& path, const std::wstring& script, std::string& error) {
  std::string bytes = "\xFF\xFE";
  bytes.append(reinterpret_cast<const char*>(script.data()), script.size() * sizeof(wchar_t));
  return WriteBytes(path, bytes, error);
}

bool WriteNotALibrary(const std::wstring& path, std::string& error) {
  return WriteBytes(path, kNotALibraryText, error);
}

// DeleteFileW refuses a read-only file, and CopyFileW carries that attribute over from its source,
// so the attributes are reset first. For a file that does not exist both calls fail without
// effect.
void RemoveFile(const std::wstring& path) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(path.c_str());
}

}  // namespace

// A drive letter or a leading slash counts as absolute: D:\dlls\a.dll goes to FullPath unchanged,
// while dlls\a.dll is first put behind the scenario folder.
std::wstring FromScenarioFolder(const std::wstring& scenarioFolder, const std::wstring& path) {
  const bool absolute =
      (path.size() >= 2 && path[1] == L':') || (!path.empty() && (path[0] == L'\\' || path[0] == L'/'));
  return FullPath(absolute ? path : scenarioFolder + L"\\" + path);
}

std::wstring DefaultPlugin(const std::wstring& hostFolder) {
  const std::wstring beside = hostFolder + L"\\orvel.dll";
  const std::wstring above = FullPath(hostFolder + L"\\..\\orvel.dll");
  return !FileExists(beside) && FileExists(above) ? above : beside;
}

std::wstring PreloadSource(const Kit& kit, const std::string& entry, const std::wstring& scenarioFolder) {
  if (IsKitPreloadName(entry))
    return kit.doublesFolder + L"\\preload\\" + Utf8ToWideReplacing(entry);
  return FromScenarioFolder(scenarioFolder, Utf8ToWideReplacing(entry));
}

// Gives one target per entry, duplicates included, because PrepareLayout pairs these with
// kit.preload by index.
std::vector<std::wstring> PreloadedFiles(const Scenario& scenario, const LayoutPaths& layout) {
  std::vector<std::wstring> files;
  for (const std::string& entry : scenario.host.preload)
    files.push_back(layout.preload() + L"\\" + Utf8ToWideReplacing(PreloadFileName(entry)));
  return files;
}

std::wstring RegistrationDouble(const Kit& kit, const Scenario& scenario) {
  const std::wstring folder = kit.doublesFolder + L"\\kelm_regist";
  const std::wstring name = AgentName(reregist::kRegistLibraryName);
  if (!scenario.server.own.path.empty())
    return kit.doublesFolder + L"\\regist_proxy\\" + name;
  switch (scenario.server.library) {
    case LibraryVariant::kMissing:
    case LibraryVariant::kNotALibrary:
      return {};
    case LibraryVariant::kWithoutCreate:
      return folder + L"\\no_create\\" + name;
    case LibraryVariant::kWithoutSend:
      return folder + L"\\no_send\\" + name;
    default:
      return folder + L"\\" + name;
  }
}

std::wstring UserLookupDouble(const Kit& kit, const Scenario& scenario) {
  const std::wstring folder = kit.doublesFolder + L"\\nax_get_user";
  const std::wstring name = AgentName(reregist::kUserLookupLibraryName);
  if (scenario.recordFolderMissing)
    return {};
  if (!scenario.user.own.path.empty())
    return kit.ownUserLookup;
  switch (scenario.user.library) {
    case LibraryVariant::kMissing:
    case LibraryVariant::kNotALibrary:
      return {};
    case LibraryVariant::kWithoutExport:
      return folder + L"\\no_export\\" + name;
    default:
      return folder + L"\\" + name;
  }
}

ScriptEntries RegistrationScript(const Scenario& scenario) {
  return DoubleScript("server", scenario);
}

ScriptEntries UserLookupScript(const Scenario& scenario) {
  return DoubleScript("user", scenario);
}

// Expects the files PrepareLayout wrote: profile writes keep the encoding of an existing UTF-16
// file, but would create a missing one in the ANSI code page.
void RewriteDoubleScripts(const Scenario& scenario, const LayoutPaths& layout) {
  const auto rewrite = [](const wchar_t* section, const ScriptEntries& entries, const std::wstring& file) {
    // A null key deletes the whole section, so a key set for the last run but absent from this one
    // does not linger.
    WritePrivateProfileStringW(section, nullptr, nullptr, file.c_str());
    for (const auto& [key, value] : entries)
      WritePrivateProfileStringW(section, key.c_str(), value.c_str(), file.c_str());
  };
  rewrite(kRegistrationSection, RegistrationScript(scenario), layout.root + L"\\doubles.ini");
  if (!scenario.recordFolderMissing)
    rewrite(kUserLookupSection, UserLookupScript(scenario), layout.vesk() + L"\\doubles.ini");
}

bool PrepareLayout(const Kit& kit,
                   const Scenario& scenario,
                   const LayoutPaths& layout,
                   bool keepRecord,
                   std::string& error) {
  if (!MakeFolders(layout.vesk())) {
    const DWORD failure = GetLastError();
    error = "cannot create the agent folder " + WideToUtf8(layout.vesk()) + ": " + SystemErrorText(failure);
    return false;
  }
  RemoveLayout(layout.root + L"\\received");
  RemoveLayout(layout.vesk() + L"\\received");
  RemoveLayout(layout.preload());
  RemoveLayout(layout.integrator());
  if (!keepRecord) {
    RemoveFile(layout.record());
    // A folder an earlier scenario put in the record's place.
    RemoveLayout(layout.record());
  }
  for (const std::wstring& stale : {layout.registLibrary(), layout.userLookupLibrary()})
    RemoveFile(stale);

  if (!CopyInto(kit.hostExecutable, layout.hostExecutable(), error) ||
      !CopyInto(kit.plugin, layout.plugin(), error))
    return false;
  const std::wstring registration = RegistrationDouble(kit, scenario);
  if (!registration.empty() && !CopyInto(registration, layout.registLibrary(), error))
    return false;
  if (!kit.ownRegistration.empty() && (!MakeFolders(layout.integrator()) ||
                                       !CopyInto(kit.ownRegistration, layout.ownRegistLibrary(), error))) {
    if (error.empty())
      error = "cannot create " + WideToUtf8(layout.integrator()) + ": " + SystemErrorText(GetLastError());
    return false;
  }
  const std::wstring userLookup = UserLookupDouble(kit, scenario);
  if (!userLookup.empty() && !CopyInto(userLookup, layout.userLookupLibrary(), error))
    return false;
  const std::vector<std::wstring> preloaded = PreloadedFiles(scenario, layout);
  if (!preloaded.empty() && !MakeFolders(layout.preload())) {
    error = "cannot create " + WideToUtf8(layout.preload()) + ": " + SystemErrorText(GetLastError());
    return false;
  }
  for (size_t i = 0; i < preloaded.size() && i < kit.preload.size(); ++i)
    if (!CopyInto(kit.preload[i], preloaded[i], error))
      return false;
  if (scenario.server.library == LibraryVariant::kNotALibrary &&
      !WriteNotALibrary(layout.registLibrary(), error))
    return false;
  if (scenario.user.library == LibraryVariant::kNotALibrary && !scenario.recordFolderMissing &&
      !WriteNotALibrary(layout.userLookupLibrary(), error))
    return false;
  if (!WriteScript(layout.root + L"\\doubles.ini",
                   ScriptText(kRegistrationSection, RegistrationScript(scenario)), error))
    return false;
  if (scenario.recordFolderMissing) {
    // Nothing of the agent's folder: the plug-in finds neither its record nor the user-lookup library.
    RemoveLayout(layout.vesk());
    return true;
  }
  if (scenario.recordIsFolder && !CreateDirectoryW(layout.record().c_str(), nullptr) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    error =
        "cannot create the folder " + WideToUtf8(layout.record()) + ": " + SystemErrorText(GetLastError());
    return false;
  }
  return WriteScript(layout.vesk() + L"\\doubles.ini",
                     ScriptText(kUserLookupSection, UserLookupScript(scenario)), error);
}

// Works depth first, since RemoveDirectoryW takes only empty folders. When `root` does not exist
// the search is invalid, the loop is skipped and the last call fails unnoticed.
void RemoveLayout(const std::wstring& root) {
  WIN32_FIND_DATAW found;
  UniqueFind search(FindFirstFileW((root + L"\\*").c_str(), &found));
  if (search) {
    do {
      const std::wstring name = found.cFileName;
      // Without this skip the recursion would enter the same folder again and climb into its
      // parent.
      if (name == L"." || name == L"..")
        continue;
      const std::wstring path = root + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveLayout(path);
      else
        RemoveFile(path);
    } while (FindNextFileW(search.get(), &found));
  }
  RemoveDirectoryW(root.c_str());
}

}  // namespace orvel::sim
