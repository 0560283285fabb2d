/*
 * Builds the version lines from compiled-in constants for the tool itself and from the version
 * resource for a DLL. The DLL is read as data and not loaded, so none of its code runs. A missing
 * file, resource or fixed block ends in an error, while a missing text only leaves a placeholder.
 */
#include "tools/orvel_host/version_report.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "orvel_version.h"
#include "tools/orvel_host/win_text.h"

namespace orvel::sim {

std::string OwnVersionLine() {
  return std::string("orvel-host ") + ORVEL_VERSION + " (file version " + ORVEL_FILE_VERSION_TEXT + ")";
}

std::optional<std::string> PluginVersionLine(const std::wstring& path, std::string& error) {
  const std::string name = WideToUtf8(path);
  if (!FileExists(path)) {
    error = "the plug-in " + name + " does not exist";
    return std::nullopt;
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  std::vector<unsigned char> block(size);
  if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
    error = "the plug-in " + name + " carries no version information";
    return std::nullopt;
  }
  // VerQueryValueW points this into `block` and copies nothing, so the block has to outlive every
  // use of it.
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
    error = "the plug-in " + name + " has no fixed file version";
    return std::nullopt;
  }
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  char numbers[64];
  // Each 32-bit half packs two numbers: 0x00010002 in the MS part reads as 1.2. Four numbers of at
  // most 65535 with their dots take 23 characters, well within the buffer.
  std::snprintf(numbers, sizeof numbers, "%u.%u.%u.%u", unsigned{HIWORD(fixed->dwFileVersionMS)},
                unsigned{LOWORD(fixed->dwFileVersionMS)}, unsigned{HIWORD(fixed->dwFileVersionLS)},
                unsigned{LOWORD(fixed->dwFileVersionLS)});

  // The FileVersion text of the first language the resource lists.
  std::string text = "(no FileVersion text)";
  struct Translation {
    WORD language;
    WORD codePage;
  };
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) &&
      length >= sizeof(Translation)) {
    const auto* translation = static_cast<const Translation*>(value);
    wchar_t key[64];
    // The text is filed under language and code page as eight hexadecimal digits: 0x0409 with
    // 0x04B0 gives the key part 040904b0.
    std::swprintf(key, sizeof key / sizeof key[0], L"\\StringFileInfo\\%04x%04x\\FileVersion",
                  translation->language, translation->codePage);
    if (VerQueryValueW(block.data(), key, &value, &length) && length > 0)
      text = WideToUtf8(static_cast<const wchar_t*>(value));
  }
  return name + ": " + text + " (file version " + numbers + ")";
}

}  // namespace orvel::sim
