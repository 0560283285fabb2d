// The clock's contract: the local calendar of a moment follows the zone's offset and its daylight-saving
// rules, a local day lasts as long as those rules make it, and the calendar begins in 1970 and goes on past
// 2038.
#include <gtest/gtest.h>

#include <cstdio>

#include "reregist/record_file.h"
#include "tests/contracts/contract_text.h"
#include "tests/contracts/contract_world.h"

namespace orvel::contracts {
namespace {

struct DayCase {
  int year, month, day;
  int64_t utcOffsetAtMidnight;  // seconds east of UTC
  int64_t length;               // seconds to the next local midnight
};

std::string Text(const platform::Result<platform::LocalDateTime>& t) {
  if (!t)
    return Outcome(t);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t->year, t->month, t->day, t->hour,
                t->minute, t->second);
  return text;
}

void CheckDays(platform::Clock& clock, const std::vector<DayCase>& days) {
  for (const DayCase& d : days) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", d.year, d.month, d.day);
    SCOPED_TRACE(date);
    const int64_t midnight = reregist::DaysFromCivil(d.year, d.month, d.day) * 86400 - d.utcOffsetAtMidnight;
    EXPECT_EQ(Text(clock.ToLocalTime(midnight)), std::string(date) + " 00:00:00");
    EXPECT_EQ(Text(clock.ToLocalTime(midnight - 1)).substr(11), "23:59:59") << "the day before ends";
    EXPECT_EQ(Text(clock.ToLocalTime(midnight + d.length - 1)), std::string(date) + " 23:59:59");
    EXPECT_EQ(Text(clock.ToLocalTime(midnight + d.length)).substr(11), "00:00:00") << "the next day begins";
  }
}

}  // namespace

void CheckClockInPacificTime(platform::Clock& clock) {
  constexpr int64_t kStandard = -8 * 3600;
  constexpr int64_t kDaylight = -7 * 3600;
  CheckDays(clock, {
                       {2027, 1, 15, kStandard, 86400},
                       {2027, 3, 14, kStandard, 23 * 3600},  // clocks go forward at 02:00
                       {2027, 3, 15, kDaylight, 86400},
                       {2027, 11, 7, kDaylight, 25 * 3600},  // and back at 02:00
                       {2027, 11, 8, kStandard, 86400},
                   });
}

void CheckClockInChinaTime(platform::Clock& clock) {
  constexpr int64_t kChina = 8 * 3600;
  // The calendar begins at 1970-01-01 00:00:00 UTC, eight hours into that local day.
  EXPECT_EQ(Text(clock.ToLocalTime(-1)), "localtime 22");
  EXPECT_EQ(Text(clock.ToLocalTime(0)), "1970-01-01 08:00:00");
  CheckDays(clock, {{1970, 1, 2, kChina, 86400},
                    {2027, 3, 14, kChina, 86400},
                    {2038, 1, 19, kChina, 86400},
                    {2040, 2, 29, kChina, 86400}});
}

}  // namespace orvel::contracts
