// The simulated endpoints' local time: one fixed zone, UTC+08:00 without daylight saving (China Standard
// Time), worked out in plain calendar arithmetic so that a cycle costs no time-zone lookup.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace orvel::fleet {

constexpr int64_t kZoneOffsetSeconds = 8 * 3600;

// The local calendar time of `moment` (seconds since 1970-01-01 00:00:00 UTC).
platform::LocalDateTime LocalTimeOf(int64_t moment);
// The moment of local midnight at the start of the date; a day beyond the month's end runs on into the
// next month, as mktime normalises it.
int64_t LocalMidnightOf(int year, int month, int day);

}  // namespace orvel::fleet
