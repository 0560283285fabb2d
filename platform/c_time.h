// Local time through the C library, shared by the Windows and the native platform.
#pragma once

#include "platform/platform.h"

namespace orvel::platform {

[[nodiscard]] int64_t CTimeNow();
[[nodiscard]] std::optional<LocalDateTime> CTimeToLocal(int64_t moment);
[[nodiscard]] std::optional<int64_t> CTimeLocalMidnight(int year, int month, int day);

}  // namespace orvel::platform
