#include <windows.h>

#include <vector>

#include "platform/win32/last_error.h"
#include "platform/win32/win32_platform.h"

namespace orvel::platform::win32 {

Result<std::u16string> Win32Platform::ReadProfileString(const std::u16string& file,
                                                        const std::u16string& section,
                                                        const std::u16string& key,
                                                        uint32_t capacity) {
  if (capacity == 0)
    return std::u16string();
  std::vector<wchar_t> buffer(capacity, L'\0');
  // The function reports a missing file, section or key only through the error number, and leaves it
  // alone on success.
  SetLastError(ERROR_SUCCESS);
  const DWORD length =
      GetPrivateProfileStringW(Wide(section), Wide(key), L"", buffer.data(), capacity, Wide(file));
  if (length == 0) {
    const Failure failure = LastError("GetPrivateProfileStringW");
    if (failure.code != ERROR_SUCCESS && failure.code != ERROR_FILE_NOT_FOUND)
      return failure;
  }
  return FromWideBuffer(buffer.data(), length < capacity ? length : capacity - 1);
}

Result<void> Win32Platform::WriteProfileString(const std::u16string& file,
                                               const std::u16string& section,
                                               const std::u16string& key,
                                               const std::u16string& value) {
  if (!WritePrivateProfileStringW(Wide(section), Wide(key), Wide(value), Wide(file)))
    return LastError("WritePrivateProfileStringW");
  return {};
}

Result<void> Win32Platform::RemoveProfileSection(const std::u16string& file, const std::u16string& section) {
  if (!WritePrivateProfileStringW(Wide(section), nullptr, nullptr, Wide(file)))
    return LastError("WritePrivateProfileStringW");
  return {};
}

}  // namespace orvel::platform::win32
