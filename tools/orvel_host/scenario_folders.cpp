#include "tools/orvel_host/scenario_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/unique_resource.h"
#include "tools/orvel_host/win_text.h"

namespace orvel::sim {
namespace {

using platform::win32::UniqueFind;

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::wstring> IniFilesOf(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  UniqueFind search(FindFirstFileW((folder + L"\\*.ini").c_str(), &found));
  if (search)
    do
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        names.push_back(found.cFileName);
    while (FindNextFileW(search.get(), &found));
  std::sort(names.begin(), names.end());
  for (std::wstring& name : names)
    name = folder + L"\\" + name;
  return names;
}

}  // namespace

bool ExpandScenarios(const std::vector<std::wstring>& arguments,
                     std::vector<std::wstring>& files,
                     std::string& error) {
  for (const std::wstring& argument : arguments) {
    if (!IsFolder(argument)) {
      files.push_back(argument);
      continue;
    }
    std::wstring folder = argument;
    while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/'))
      folder.pop_back();
    const std::vector<std::wstring> found = IniFilesOf(folder);
    if (found.empty()) {
      error = "the folder " + WideToUtf8(argument) + " holds no scenario (*.ini)";
      return false;
    }
    files.insert(files.end(), found.begin(), found.end());
  }
  return true;
}

}  // namespace orvel::sim
