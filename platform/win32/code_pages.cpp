#include <windows.h>

#include <new>
#include <vector>

#include "platform/win32/last_error.h"
#include "platform/win32/win32_platform.h"

namespace orvel::platform::win32 {

// Both directions measure first (terminator included), then convert into a zero-filled buffer one unit
// larger than measured; a measured or converted size of 0 is a failure, and so is a text too large for the
// memory left to the process (as the system's ERROR_NOT_ENOUGH_MEMORY).

namespace {

constexpr Failure kOutOfMemory(const char* function) {
  return Failure{function, ERROR_NOT_ENOUGH_MEMORY};
}

}  // namespace

Result<std::string> Win32Platform::FromWide(const char16_t* text, CodePage codePage) try {
  const UINT cp = static_cast<UINT>(codePage);
  const int size = WideCharToMultiByte(cp, 0, Wide(text), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0)
    return LastError("WideCharToMultiByte");
  std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
  if (WideCharToMultiByte(cp, 0, Wide(text), -1, buffer.data(), size + 1, nullptr, nullptr) == 0)
    return LastError("WideCharToMultiByte");
  return std::string(buffer.data());
} catch (const std::bad_alloc&) {
  return kOutOfMemory("WideCharToMultiByte");
}

Result<std::u16string> Win32Platform::ToWide(const char* text, CodePage codePage) try {
  const UINT cp = static_cast<UINT>(codePage);
  const int size = MultiByteToWideChar(cp, 0, text, -1, nullptr, 0);
  if (size <= 0)
    return LastError("MultiByteToWideChar");
  std::vector<wchar_t> buffer(static_cast<size_t>(size) + 1, L'\0');
  if (MultiByteToWideChar(cp, 0, text, -1, buffer.data(), size + 1) == 0)
    return LastError("MultiByteToWideChar");
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()));
} catch (const std::bad_alloc&) {
  return kOutOfMemory("MultiByteToWideChar");
}

bool Win32Platform::EqualIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return lstrcmpiW(Wide(a), Wide(b)) == 0;
}

}  // namespace orvel::platform::win32
