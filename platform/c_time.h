// Local time through the C library, shared by the Windows and the native platform. A failure carries the C
// library's errno.
#pragma once

#include "platform/platform.h"

namespace orvel::platform {

[[nodiscard]] int64_t CTimeNow();
[[nodiscard]] Result<LocalDateTime> CTimeToLocal(int64_t moment);
[[nodiscard]] Result<int64_t> CTimeLocalMidnight(int year, int month, int day);

}  // namespace orvel::platform
