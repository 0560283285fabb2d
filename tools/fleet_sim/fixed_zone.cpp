/*
 * Converts between UTC seconds and local calendar fields with integer arithmetic alone. Both
 * directions count years from 1 March, which puts the leap day last, and group them into eras of
 * 400 years or 146097 days. The zone offset is added before a moment is split into day and time,
 * and subtracted again when a midnight is turned back into a moment.
 */
#include "tools/fleet_sim/fixed_zone.h"

namespace orvel::fleet {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (H. Hinnant's days_from_civil).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // March counts as month 0 here: 1 March gives (0 + 2) / 5 = 0 and 1 January gives (153 * 10 + 2)
  // / 5 = 306.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The inverse: the date of a count of days since 1970-01-01.
platform::LocalDateTime CivilFromDays(int64_t days) {
  days += 719468;
  // Integer division cuts toward zero, so a negative count is shifted first to land in the era
  // below.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  platform::LocalDateTime date;
  date.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  date.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
  return date;
}

// Rounds down, so one second before local midnight of 1970-01-01 gives day -1 and second 86399,
// not day 0 and a negative second.
int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

platform::LocalDateTime LocalTimeOf(int64_t moment) {
  const int64_t local = moment + kZoneOffsetSeconds;
  const int64_t days = FloorDiv(local, kSecondsPerDay);
  const int64_t secondOfDay = local - days * kSecondsPerDay;
  platform::LocalDateTime time = CivilFromDays(days);
  time.hour = static_cast<int>(secondOfDay / 3600);
  time.minute = static_cast<int>(secondOfDay / 60 % 60);
  time.second = static_cast<int>(secondOfDay % 60);
  return time;
}

int64_t LocalMidnightOf(int year, int month, int day) {
  return DaysFromCivil(year, month, day) * kSecondsPerDay - kZoneOffsetSeconds;
}

}  // namespace orvel::fleet
