/*
 * Reads and writes whole files as bytes through Win32 handles, with no text conversion.
 */
#include "tools/host_support/whole_file.h"

#include <windows.h>

#include "platform/win32/unique_resource.h"

namespace orvel::sim {

std::optional<std::string> ReadWholeFile(const std::wstring& path) {
  platform::win32::UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return std::nullopt;
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  // At the end of the file ReadFile succeeds with zero bytes, which ends the loop: 5000 bytes
  // arrive as 4096, 904 and 0.
  while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.append(buffer, got);
  return bytes;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  platform::win32::UniqueFileHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return false;
  DWORD written = 0;
  // CREATE_ALWAYS has already emptied an existing file, so empty `bytes` need no write. Otherwise
  // a short write counts as failure.
  return bytes.empty() ||
         (WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
          written == bytes.size());
}

}  // namespace orvel::sim
