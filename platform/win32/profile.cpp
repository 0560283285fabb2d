#include <windows.h>

#include <vector>

#include "platform/win32/win32_platform.h"

namespace orvel::platform::win32 {

std::u16string Win32Platform::ReadProfileString(const std::u16string& file,
                                                const std::u16string& section,
                                                const std::u16string& key,
                                                uint32_t capacity) {
  if (capacity == 0)
    return {};
  std::vector<wchar_t> buffer(capacity, L'\0');
  const DWORD length =
      GetPrivateProfileStringW(Wide(section), Wide(key), L"", buffer.data(), capacity, Wide(file));
  return FromWideBuffer(buffer.data(), length < capacity ? length : capacity - 1);
}

bool Win32Platform::WriteProfileString(const std::u16string& file,
                                       const std::u16string& section,
                                       const std::u16string& key,
                                       const std::u16string& value) {
  return WritePrivateProfileStringW(Wide(section), Wide(key), Wide(value), Wide(file)) != FALSE;
}

bool Win32Platform::RemoveProfileSection(const std::u16string& file, const std::u16string& section) {
  return WritePrivateProfileStringW(Wide(section), nullptr, nullptr, Wide(file)) != FALSE;
}

}  // namespace orvel::platform::win32
