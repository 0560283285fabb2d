// The record's age check and its time stamp, under time zones the tests choose.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "reregist/record_file.h"
#include "tests/native/support/agent_paths.h"
#include "tests/native/support/capture_bus.h"
#include "tests/native/support/fake_platform.h"
#include "tests/native/support/scoped_time_zone.h"
#include "text/text_rules.h"

namespace orvel::reregist {
namespace {

using testing::FakePlatform;

// Checks when a record is old enough to be cleared and how its time stamp is written. The zone is
// set first, because LocalMoment and the code under test both work in it; a table of cases then
// goes to ExpectAgeChecks, which gives each case its own platform and record. Taken together, the
// cases say that a record expires once the whole days from local midnight of the stored date reach
// seven times the weeks, while a stamp that names no date keeps it.
const std::u16string kRecordPath = testing::kAgentRecordPath;
// Fixed offsets, no daylight saving time: China's zone, and Central Europe's with its rules.
constexpr char kChina[] = "CST-8";
// In this POSIX form the offset counts westward, so CET-1 lies one hour east of UTC, just as CST-8
// lies eight. M3.5.0 is the last Sunday of March, at 02:00 by default, and M10.5.0/3 the last
// Sunday of October at 03:00.
constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

using testing::ScopedTimeZone;

// The moment of a local time in the current zone.
int64_t LocalMoment(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // Lets mktime decide from the zone's rules whether daylight saving time applies. A fixed 0 would
  // put summer moments in kCentralEurope an hour late.
  local.tm_isdst = -1;
  // The cases reach the year 2999, so this needs a time_t wider than 32 bits.
  return static_cast<int64_t>(std::mktime(&local));
}

struct AgeCase {
  const char* what;
  std::u16string storedTime;
  // The weeks as policy text, not a number, so that signs, blanks and trailing letters can be
  // tried too.
  std::u16string forceTime;
  int64_t now;
  bool cleared;
};

// Runs the age check on a record holding `storedTime` and tells whether the section was cleared: a clear
// comes after the one line that names the stamp and the weeks (as the policy's number reads), nothing else
// logs.
void ExpectAgeChecks(const AgeCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const AgeCase& c = cases[i];
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    testing::CaptureBus bus;
    RecordFile record(platform, bus);
    platform.fixedNow = c.now;
    // Serves as the marker: if this key is gone after the check, the section was cleared.
    platform.WriteProfileString(kRecordPath, u"SYSTEM", u"crc", u"A1");
    platform.WriteProfileString(kRecordPath, u"SYSTEM", u"time", c.storedTime);
    record.CheckRecordAge(c.storedTime, c.forceTime);
    EXPECT_EQ(!platform.ProfileValue(kRecordPath, u"SYSTEM", u"crc").has_value(), c.cleared);
    std::vector<std::u16string> expected;
    if (c.cleared) {
      // The line carries the number as read, not the policy's text: " +2" appears as "2".
      const std::string weeks = std::to_string(text::ReadWholeNumber(c.forceTime));
      expected.push_back(u"域信息重新注册策略-本地记录已过期-time-" + c.storedTime + u"-forcetime-" +
                         std::u16string(weeks.begin(), weeks.end()) + u"周");
    }
    // Compares the complete list, so a case that keeps the record also proves that nothing was
    // logged.
    EXPECT_EQ(bus.Texts(), expected);
    for (const testing::LoggedLine& line : bus.Lines())
      EXPECT_EQ(line.level, kDetailLevel);
  }
}

// Two weeks make a limit of 14 days. Counting starts at 00:00 on 7 March whatever the stored hour,
// so 23:59:59 on 20 March is still 13 whole days and 00:00 on 21 March is 14. 30 February 2024
// counts as 1 March, so one week ends on 8 March.
TEST(RecordAge, CountsWholeDaysFromLocalMidnightOfTheStoredDate) {
  const ScopedTimeZone zone(kChina);
  const std::u16string stored = u"2024-03-07 10:11:12";
  const AgeCase cases[] = {
      {"13 days and a second short of 14", stored, u"2", LocalMoment(2024, 3, 20, 23, 59, 59), false},
      {"14 days from local midnight", stored, u"2", LocalMoment(2024, 3, 21), true},
      {"later on", stored, u"2", LocalMoment(2025, 1, 1, 12), true},
      {"blanks and a sign before the weeks", stored, u" +2", LocalMoment(2024, 3, 21), true},
      {"digits after the weeks end the number", stored, u"2w5", LocalMoment(2024, 3, 20, 23), false},
      {"a date alone", u"2024-03-07", u"2", LocalMoment(2024, 3, 21), true},
      {"the time part is not looked at", u"2024-03-07 99:99:99", u"2", LocalMoment(2024, 3, 21), true},
      {"blank-padded month and day", u"2024- 3- 7", u"2", LocalMoment(2024, 3, 21), true},
      {"a day past the month's end rolls over", u"2024-02-30", u"1", LocalMoment(2024, 3, 7, 23), false},
      {"... into the next month", u"2024-02-30", u"1", LocalMoment(2024, 3, 8), true},
  };
  ExpectAgeChecks(cases, std::size(cases));
}

// With a limit of 0 days, anything from 0 upwards expires. At 00:00:01 on 7 March the next
// midnight is 86399 seconds ahead, which truncates to 0 and clears; at 00:00:00 it is 86400 ahead,
// which gives -1 and keeps.
TEST(RecordAge, NoWeeksExpireEverythingButDatesAWholeDayAhead) {
  const ScopedTimeZone zone(kChina);
  const AgeCase cases[] = {
      {"today", u"2024-03-07 10:11:12", u"0", LocalMoment(2024, 3, 7), true},
      {"in the past", u"2023-12-31 23:59:59", u"0", LocalMoment(2024, 3, 7, 8), true},
      {"tomorrow, less than a day ahead", u"2024-03-08 00:00:00", u"0", LocalMoment(2024, 3, 7, 0, 0, 1),
       true},
      {"a whole day ahead", u"2024-03-08 00:00:00", u"0", LocalMoment(2024, 3, 7), false},
      {"weeks without digits", u"2024-03-07 10:11:12", u"never", LocalMoment(2024, 3, 7), true},
      {"empty weeks", u"2024-03-07 10:11:12", u"", LocalMoment(2024, 3, 7), true},
  };
  ExpectAgeChecks(cases, std::size(cases));
}

// One negative week sets the limit at -7 days. Seven days and a second ahead still truncates to -7
// and expires, while eight days ahead gives -8 and stays. The two huge counts need care in the
// product with seven: if it wrapped round, the outcome could flip.
TEST(RecordAge, NegativeWeeksSpareOnlyDatesFurtherAhead) {
  const ScopedTimeZone zone(kChina);
  const std::u16string stored = u"2024-03-15 10:00:00";
  const AgeCase cases[] = {
      {"6 days ahead", stored, u"-1", LocalMoment(2024, 3, 9), true},
      {"7 days ahead", stored, u"-1", LocalMoment(2024, 3, 8), true},
      {"7 days and a second ahead", stored, u"-1", LocalMoment(2024, 3, 7, 23, 59, 59), true},
      {"8 days ahead", stored, u"-1", LocalMoment(2024, 3, 7), false},
      {"the smallest week count", stored, u"-99999999999", LocalMoment(1990, 1, 1), true},
      {"the largest week count", u"1990-01-01", u"99999999999", LocalMoment(2024, 3, 7), false},
  };
  ExpectAgeChecks(cases, std::size(cases));
}

// Pairs of moments one second apart show that the limit stays exact on both sides of the 32-bit
// end and over the leap day of 2040: 29 February plus 7 days is 7 March.
TEST(RecordAge, CountsAcross2038) {
  const ScopedTimeZone zone(kChina);
  // 2038-01-19 03:14:07 UTC is the last second a 32-bit clock holds.
  const AgeCase cases[] = {
      {"stamped before, a second short of 14 days", u"2038-01-10 12:00:00", u"2",
       LocalMoment(2038, 1, 23, 23, 59, 59), false},
      {"stamped before, 14 days", u"2038-01-10 12:00:00", u"2", LocalMoment(2038, 1, 24), true},
      {"stamped in 2037, checked in 2038, not yet", u"2037-12-31 23:59:59", u"4",
       LocalMoment(2038, 1, 27, 23, 59, 59), false},
      {"stamped in 2037, checked in 2038", u"2037-12-31 23:59:59", u"4", LocalMoment(2038, 1, 28), true},
      {"leap day 2040, a second short", u"2040-02-29 08:00:00", u"1", LocalMoment(2040, 3, 6, 23, 59, 59),
       false},
      {"leap day 2040, 7 days", u"2040-02-29 08:00:00", u"1", LocalMoment(2040, 3, 7), true},
      {"the last day of 2999", u"2999-12-31 10:00:00", u"0", LocalMoment(2999, 12, 31, 10), true},
      {"a date far ahead of a clock in 2039", u"9999-12-31 00:00:00", u"0", LocalMoment(2039, 6, 1), false},
  };
  ExpectAgeChecks(cases, std::size(cases));
}

// With zero weeks and a clock in 2030, a stamp accepted as a past date would expire, so a kept
// record means the stamp was refused. Year 1900 is the counter-check: the earliest accepted year
// does expire. The one-digit and leading-blank cases show that the pieces are taken from fixed
// positions.
TEST(RecordAge, StampsThatNameNoDateKeepTheRecord) {
  const ScopedTimeZone zone(kChina);
  const int64_t muchLater = LocalMoment(2030, 1, 1);
  const AgeCase cases[] = {
      {"cut after the year", u"2024", u"0", muchLater, false},
      {"cut after the month", u"2024-03", u"0", muchLater, false},
      {"cut inside the day", u"2024-03-0", u"0", muchLater, false},
      {"one-digit month and day", u"2024-3-7", u"0", muchLater, false},
      {"letters", u"abcd-ef-gh ij:kl:mn", u"0", muchLater, false},
      {"a leading blank shifts the pieces", u" 2024-03-07 10:11:12", u"0", muchLater, false},
      {"year 1899", u"1899-12-31 10:11:12", u"0", muchLater, false},
      {"month 0", u"2024-00-07 10:11:12", u"0", muchLater, false},
      {"month 13", u"2024-13-07 10:11:12", u"0", muchLater, false},
      {"day 0", u"2024-03-00 10:11:12", u"0", muchLater, false},
      {"day 32", u"2024-03-32 10:11:12", u"0", muchLater, false},
      {"a negative month", u"2024--1-07", u"0", muchLater, false},
      {"year 1900 is a date", u"1900-01-01 00:00:00", u"0", muchLater, true},
  };
  ExpectAgeChecks(cases, std::size(cases));
}

// Needs no zone, since an empty stamp ends the check before the clock or the file is used.
TEST(RecordAge, AnEmptyStampIsNotChecked) {
  FakePlatform platform;
  testing::CaptureBus bus;
  RecordFile record(platform, bus);
  platform.WriteProfileString(kRecordPath, u"SYSTEM", u"crc", u"A1");
  // Taken after the record is stored, so the setup's own platform calls stay out of the
  // comparison.
  const int callsBefore = platform.calls;
  record.CheckRecordAge(u"", u"0");
  EXPECT_EQ(platform.calls, callsBefore) << "not even the file is touched";
  EXPECT_EQ(platform.ProfileValue(kRecordPath, u"SYSTEM", u"crc"), u"A1");
}

TEST(RecordAge, ALocalTimeThatCannotBeWorkedOutKeepsTheRecord) {
  class NoLocalTime final : public FakePlatform {
   public:
    platform::Result<platform::LocalDateTime> ToLocalTime(int64_t) override {
      return platform::Failure{"localtime", 22};
    }
  } platform;
  testing::CaptureBus bus;
  RecordFile record(platform, bus);
  platform.WriteProfileString(kRecordPath, u"SYSTEM", u"crc", u"A1");
  record.CheckRecordAge(u"1999-01-01 00:00:00", u"0");
  EXPECT_EQ(platform.ProfileValue(kRecordPath, u"SYSTEM", u"crc"), u"A1");
  EXPECT_EQ(bus.Texts(), std::vector<std::u16string>{});
}

TEST(RecordAge, CountsDaysOnTheLocalCalendarWhateverDaylightSavingTimeDid) {
  const ScopedTimeZone zone(kCentralEurope);
  // Clocks go forward on 2024-03-31 and back on 2024-10-27: the week after a stored date is an hour
  // shorter or longer than seven times 86400 seconds, yet a week on the calendar.
  const AgeCase cases[] = {
      {"spring: a second before local midnight a week on", u"2024-03-25 12:00:00", u"1",
       LocalMoment(2024, 3, 31, 23, 59, 59), false},
      {"spring: local midnight a week on, an hour short of 7 x 86400 s", u"2024-03-25 12:00:00", u"1",
       LocalMoment(2024, 4, 1), true},
      {"autumn: a second before local midnight a week on, already 7 x 86400 s", u"2024-10-21 12:00:00", u"1",
       LocalMoment(2024, 10, 27, 23, 59, 59), false},
      {"autumn: local midnight a week on", u"2024-10-21 12:00:00", u"1", LocalMoment(2024, 10, 28), true},
  };
  ExpectAgeChecks(cases, std::size(cases));
}

TEST(RecordAge, CountsDatesBefore1970LikeAnyOther) {
  const ScopedTimeZone zone(kChina);
  // In UTC+8 local midnight of 1970-01-01 lies before the C library's first moment.
  const AgeCase cases[] = {
      {"1970-01-01, a week later less a second", u"1970-01-01 00:00:00", u"1",
       LocalMoment(1970, 1, 7, 23, 59, 59), false},
      {"1970-01-01, a week later", u"1970-01-01 00:00:00", u"1", LocalMoment(1970, 1, 8), true},
      {"1969-12-31, a week later less a second", u"1969-12-31 23:59:59", u"1",
       LocalMoment(1970, 1, 6, 23, 59, 59), false},
      {"1969-12-31, a week later", u"1969-12-31 23:59:59", u"1", LocalMoment(1970, 1, 7), true},
      {"1969, checked decades later", u"1969-07-20 20:17:40", u"52", LocalMoment(2027, 1, 2, 9), true},
      {"1900-01-01, a limit beyond today", u"1900-01-01 00:00:00", u"9999", LocalMoment(2027, 1, 2, 9),
       false},
  };
  ExpectAgeChecks(cases, std::size(cases));
}

TEST(RecordAge, WholeDaysFromLocalMidnightAreTruncatedTowardZero) {
  const RecordDate stored{2024, 3, 7};
  const struct {
    platform::LocalDateTime now;
    int64_t days;
  } cases[] = {
      {{2024, 3, 7, 0, 0, 0}, 0},     {{2024, 3, 7, 23, 59, 59}, 0}, {{2024, 3, 8, 0, 0, 0}, 1},
      {{2024, 3, 6, 23, 59, 59}, 0},  {{2024, 3, 6, 0, 0, 1}, 0},    {{2024, 3, 6, 0, 0, 0}, -1},
      {{2024, 3, 5, 23, 59, 59}, -1}, {{2024, 3, 7, 23, 59, 60}, 0}, {{2025, 3, 7, 12, 0, 0}, 365},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WholeDaysBetween(stored, c.now), c.days)
        << c.now.year << "-" << c.now.month << "-" << c.now.day << " " << c.now.hour << ":" << c.now.minute
        << ":" << c.now.second;
  }
}

TEST(RecordAge, DaysFromCivilCountsTheGregorianCalendar) {
  const struct {
    int year, month, day;
    int64_t days;
  } cases[] = {
      {1970, 1, 1, 0},         {1969, 12, 31, -1},   {1900, 1, 1, -25567}, {2000, 3, 1, 11017},
      {2024, 2, 29, 19782},    {2024, 2, 30, 19783}, {2024, 3, 1, 19783},  {2023, 2, 29, 19417},
      {9999, 12, 31, 2932896}, {1, 1, 1, -719162},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;
}

TEST(RecordTime, FormatsTheLocalTimeZeroPadded) {
  const ScopedTimeZone zone(kChina);
  FakePlatform platform;
  testing::CaptureBus bus;
  RecordFile record(platform, bus);
  // Month, day, hour and minute have one digit here, so missing padding would show.
  platform.fixedNow = LocalMoment(2024, 3, 7, 9, 5, 41);
  EXPECT_EQ(record.FormatRecordTime(), u"2024-03-07 09:05:41");
  // Eight hours are added across midnight, so the date has to move along with the hour.
  platform.fixedNow = 1700000000;  // 2023-11-14 22:13:20 UTC
  EXPECT_EQ(record.FormatRecordTime(), u"2023-11-15 06:13:20");
}

// The override makes the conversion to local time fail. The empty text that results is also what
// CheckRecordAge skips, so a record stamped with it would not be aged.
TEST(RecordTime, ATimeThatCannotBeWorkedOutGivesEmptyText) {
  class NoLocalTime final : public FakePlatform {
   public:
    platform::Result<platform::LocalDateTime> ToLocalTime(int64_t) override {
      return platform::Failure{"localtime", 22};
    }
  } platform;
  testing::CaptureBus bus;
  EXPECT_EQ(RecordFile(platform, bus).FormatRecordTime(), u"");
}

// One field out of range empties the whole stamp, and a five-digit year does too, as it would make
// 20 characters. Years below 1000 are padded to four digits, and second 60 is accepted as a leap
// second.
TEST(RecordTime, StampsHaveNineteenCharactersOrNone) {
  const struct {
    platform::LocalDateTime time;
    std::u16string stamp;
  } cases[] = {
      {{2024, 3, 7, 9, 5, 41}, u"2024-03-07 09:05:41"},
      {{999, 1, 1, 0, 0, 0}, u"0999-01-01 00:00:00"},
      {{9999, 12, 31, 23, 59, 60}, u"9999-12-31 23:59:60"},
      {{10000, 1, 1, 0, 0, 0}, u""},
      {{2024, 0, 1, 0, 0, 0}, u""},
      {{2024, 1, 32, 0, 0, 0}, u""},
      {{2024, 1, 1, 24, 0, 0}, u""},
      {{2024, 1, 1, 0, -1, 0}, u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatTimeStamp(c.time), c.stamp) << c.time.year << "-" << c.time.month << "-" << c.time.day;
}

}  // namespace
}  // namespace orvel::reregist
