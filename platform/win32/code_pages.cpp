#include <windows.h>

#include <vector>

#include "platform/win32/last_error.h"
#include "platform/win32/win32_platform.h"

namespace orvel::platform::win32 {

// Both directions measure first (terminator included), then convert into a zero-filled buffer one unit
// larger than measured; a measured or converted size of 0 is a failure.

Result<std::string> Win32Platform::FromWide(const char16_t* text, CodePage codePage) {
  const UINT cp = static_cast<UINT>(codePage);
  const int size = WideCharToMultiByte(cp, 0, Wide(text), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0)
    return LastError("WideCharToMultiByte");
  std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
  if (WideCharToMultiByte(cp, 0, Wide(text), -1, buffer.data(), size + 1, nullptr, nullptr) == 0)
    return LastError("WideCharToMultiByte");
  return std::string(buffer.data());
}

Result<std::u16string> Win32Platform::ToWide(const char* text, CodePage codePage) {
  const UINT cp = static_cast<UINT>(codePage);
  const int size = MultiByteToWideChar(cp, 0, text, -1, nullptr, 0);
  if (size <= 0)
    return LastError("MultiByteToWideChar");
  std::vector<wchar_t> buffer(static_cast<size_t>(size) + 1, L'\0');
  if (MultiByteToWideChar(cp, 0, text, -1, buffer.data(), size + 1) == 0)
    return LastError("MultiByteToWideChar");
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()));
}

bool Win32Platform::EqualIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return lstrcmpiW(Wide(a), Wide(b)) == 0;
}

}  // namespace orvel::platform::win32
