/*
 * Passes narrow text straight to the debugger through OutputDebugStringA.
 */
#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace orvel::platform::win32 {

void Win32Platform::DebugOutput(const char* text) {
  OutputDebugStringA(text);
}

}  // namespace orvel::platform::win32
