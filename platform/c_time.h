// Local time through the C library, shared by the Windows and the native platform. A failure carries the C
// library's errno.
#pragma once

#include "platform/platform.h"

namespace orvel::platform {

// The moments the Windows C runtime's calendar covers, 1970-01-01 00:00:00 to 3000-12-31 23:59:59 UTC
// (Microsoft's page of localtime, _localtime32, _localtime64); outside them it fails with EINVAL. The
// native lane's C library covers more, and keeps to the same span so that every lane answers alike.
[[nodiscard]] constexpr bool InCalendarSpan(int64_t moment) {
  return moment >= 0 && moment <= 32535215999;
}

[[nodiscard]] int64_t CTimeNow();
[[nodiscard]] Result<LocalDateTime> CTimeToLocal(int64_t moment);

}  // namespace orvel::platform
