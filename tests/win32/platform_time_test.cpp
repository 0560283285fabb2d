// The Windows platform's clock and calendar past 2038-01-19, through the C runtime the plug-in links.
// CTest runs this program with TZ=CST-8: local time is UTC+8 all year, in Wine's C runtime as on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace orvel::platform {
namespace {

// A local time as text, "none" when there is none: failures then show both sides readably.
std::string Text(const Result<LocalDateTime>& t) {
  if (!t)
    return "none";
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t->year, t->month, t->day, t->hour,
                t->minute, t->second);
  return text;
}

constexpr int64_t kHours8 = 8 * 3600;
constexpr int64_t kLast32BitSecond = 2147483647;  // 2038-01-19 03:14:07 UTC

struct DateCase {
  LocalDateTime date;  // at local midnight
  int64_t midnight;    // that moment, seconds since 1970 UTC: midnight UTC less eight hours
  const char* lastSecond;
  const char* nextDay;
};

const DateCase kDates[] = {
    {{2038, 1, 19, 0, 0, 0}, 2147472000 - kHours8, "2038-01-19 23:59:59", "2038-01-20 00:00:00"},
    {{2040, 2, 29, 0, 0, 0}, 2214086400 - kHours8, "2040-02-29 23:59:59", "2040-03-01 00:00:00"},
    {{2999, 12, 31, 0, 0, 0}, 32503593600 - kHours8, "2999-12-31 23:59:59", "3000-01-01 00:00:00"},
};

TEST(PlatformTime, MomentsPast2038ToLocalTimeAndBack) {
  Platform& platform = SystemPlatform();
  for (const DateCase& c : kDates) {
    SCOPED_TRACE(Text(c.date));
    EXPECT_EQ(Text(platform.ToLocalTime(c.midnight)), Text(c.date));
    EXPECT_EQ(Text(platform.ToLocalTime(c.midnight + 86399)), c.lastSecond);
    EXPECT_EQ(Text(platform.ToLocalTime(c.midnight + 86400)), c.nextDay);
    const Result<LocalDateTime> local = platform.ToLocalTime(c.midnight + 45296);  // 12:34:56
    ASSERT_TRUE(local);
    EXPECT_EQ(local->hour * 3600 + local->minute * 60 + local->second, 45296);
  }
}

TEST(PlatformTime, TheLast32BitSecondAndTheNext) {
  Platform& platform = SystemPlatform();
  EXPECT_EQ(Text(platform.ToLocalTime(kLast32BitSecond)), "2038-01-19 11:14:07");
  EXPECT_EQ(Text(platform.ToLocalTime(kLast32BitSecond + 1)), "2038-01-19 11:14:08");
  EXPECT_EQ(Text(platform.ToLocalTime(kLast32BitSecond + 86400 * 366)), "2039-01-20 11:14:07");
}

TEST(PlatformTime, NowIsTheSystemClock) {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const int64_t ticks = (static_cast<int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  const int64_t seconds = ticks / 10000000 - 11644473600;  // from 1601 to 1970
  EXPECT_NEAR(static_cast<double>(SystemPlatform().Now()), static_cast<double>(seconds), 5.0);
}

}  // namespace
}  // namespace orvel::platform
