#include <windows.h>

#include "platform/win32/unique_resource.h"
#include "platform/win32/win32_platform.h"

namespace orvel::platform::win32 {
namespace {

// The message in the given language, or nothing when the system has none in it.
std::u16string SystemMessage(uint32_t code, DWORD language) {
  UniqueLocalMemory text;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument receives the address of the system's buffer.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, language, reinterpret_cast<wchar_t*>(text.put()), 0, nullptr);
  if (length == 0 || !text)
    return {};
  // The system ends its messages with a line break, which a log line does not want.
  const wchar_t* message = static_cast<const wchar_t*>(text.get());
  DWORD kept = length;
  while (kept > 0 && (message[kept - 1] == L'\n' || message[kept - 1] == L'\r'))
    --kept;
  return FromWideBuffer(message, kept);
}

}  // namespace

std::u16string Win32Platform::ErrorMessage(uint32_t code) {
  // The system's own language first; where it has no message in that one, the system's usual choice.
  std::u16string message = SystemMessage(code, MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT));
  return message.empty() ? SystemMessage(code, 0) : message;
}

}  // namespace orvel::platform::win32
