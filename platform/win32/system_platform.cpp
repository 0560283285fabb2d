#include "platform/c_time.h"
#include "platform/win32/win32_platform.h"

namespace orvel::platform {

Platform& SystemPlatform() {
  // Built on the first call; later calls get the same object.
  static win32::Win32Platform platform;
  return platform;
}

namespace win32 {

int64_t Win32Platform::Now() {
  return CTimeNow();
}

Result<LocalDateTime> Win32Platform::ToLocalTime(int64_t moment) {
  return CTimeToLocal(moment);
}

}  // namespace win32
}  // namespace orvel::platform
