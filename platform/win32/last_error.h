// The failure of the Windows function that has just failed, with its error number read at once, before
// any other call can change it.
#pragma once

#include <windows.h>

#include "platform/result.h"

namespace orvel::platform::win32 {

inline Failure LastError(const char* function) {
  return Failure{function, static_cast<uint32_t>(GetLastError())};
}

}  // namespace orvel::platform::win32
