// The clock's contract: local midnight and the local calendar agree, a day is as long as the zone's rules
// make it, and the calendar goes on past 2038.
#include <gtest/gtest.h>

#include "tests/contracts/contract_text.h"
#include "tests/contracts/contract_world.h"

namespace orvel::contracts {
namespace {

struct DayCase {
  int year, month, day;
  int64_t secondsToNextMidnight;
};

void CheckDays(platform::Clock& clock, const std::vector<DayCase>& days, int64_t utcOffsetOfFirstDay) {
  for (const DayCase& d : days) {
    SCOPED_TRACE(std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day));
    const platform::Result<int64_t> midnight = clock.LocalMidnight(d.year, d.month, d.day);
    ASSERT_EQ(Outcome(midnight), "ok");
    const platform::Result<platform::LocalDateTime> local = clock.ToLocalTime(*midnight);
    ASSERT_EQ(Outcome(local), "ok");
    EXPECT_EQ(local->year, d.year);
    EXPECT_EQ(local->month, d.month);
    EXPECT_EQ(local->day, d.day);
    EXPECT_EQ(local->hour * 3600 + local->minute * 60 + local->second, 0);
    // The day ends where the zone's rules end it: its last second, then the next day's midnight.
    const platform::Result<platform::LocalDateTime> lastSecond =
        clock.ToLocalTime(*midnight + d.secondsToNextMidnight - 1);
    ASSERT_EQ(Outcome(lastSecond), "ok");
    EXPECT_EQ(lastSecond->day, d.day);
    EXPECT_EQ(lastSecond->hour * 3600 + lastSecond->minute * 60 + lastSecond->second, 86399);
    const platform::Result<platform::LocalDateTime> next =
        clock.ToLocalTime(*midnight + d.secondsToNextMidnight);
    ASSERT_EQ(Outcome(next), "ok");
    EXPECT_NE(next->day, d.day);
    EXPECT_EQ(next->hour * 3600 + next->minute * 60 + next->second, 0);
  }
  const DayCase& first = days.front();
  const platform::Result<int64_t> midnight = clock.LocalMidnight(first.year, first.month, first.day);
  ASSERT_EQ(Outcome(midnight), "ok");
  EXPECT_EQ(*midnight % 86400, (86400 - utcOffsetOfFirstDay) % 86400) << "midnight in the zone's offset";
}

}  // namespace

void CheckClockInPacificTime(platform::Clock& clock) {
  CheckDays(clock,
            {
                {2027, 1, 15, 86400},
                {2027, 3, 14, 23 * 3600},  // clocks go forward at 02:00
                {2027, 3, 15, 86400},
                {2027, 11, 7, 25 * 3600},  // and back at 02:00
                {2027, 11, 8, 86400},
            },
            -8 * 3600);
}

void CheckClockInChinaTime(platform::Clock& clock) {
  CheckDays(clock, {{2027, 1, 15, 86400}, {2027, 3, 14, 86400}, {2027, 11, 7, 86400}, {2040, 2, 29, 86400}},
            8 * 3600);
}

}  // namespace orvel::contracts
