#include "tests/win32/support/build_settings.h"

#include <windows.h>

#include <cstdlib>
#include <fstream>

namespace orvel::testing {
namespace {

// "<this program without .exe>.settings", as the build names it.
std::wstring SettingsFile() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  const size_t dot = path.find_last_of(L'.');
  return (dot == std::wstring::npos ? path : path.substr(0, dot)) + L".settings";
}

}  // namespace

std::string BuildSetting(const char* name) {
  if (const char* value = std::getenv(name))
    return value;
  // One NAME=value a line.
  std::ifstream file(SettingsFile().c_str());
  const std::string prefix = std::string(name) + "=";
  for (std::string line; std::getline(file, line);)
    if (line.rfind(prefix, 0) == 0)
      return line.substr(prefix.size());
  return {};
}

}  // namespace orvel::testing
