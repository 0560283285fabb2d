/*
 * Works out from the run's options which stretches of the span should carry a burst of requests,
 * then measures each stretch in a tally. WavesOf gathers push, policy change, expiry nights and
 * outages as half-open minute ranges, cuts them to the span and sorts them by start; WaveFiguresOf
 * then reads one such range from the per-minute arrays. Minutes count from the push at 09:00
 * local, so the day helpers shift by 540 minutes to find local midnights.
 */
#include "tools/fleet_sim/fleet_waves.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "text/text_rules.h"
#include "tools/fleet_sim/fixed_zone.h"
#include "tools/fleet_sim/simulated_machine.h"

namespace orvel::fleet {
namespace {

constexpr int64_t kMinutesPerDay = 1440;
// The push begins at 09:00 local on day 0: the span's minute 0.
constexpr int64_t kPushMinuteOfDay = 9 * 60;

// The day (0: the push's day) that a minute of the span falls on, in local time.
int64_t DayOfMinute(int64_t minute) {
  // Division truncates toward zero, so a negative remainder takes one day more off. Minute 899 is
  // 23:59 on day 0, minute 900 is day 1, and minute -541 is day -1.
  const int64_t local = minute + kPushMinuteOfDay;
  return local / kMinutesPerDay - (local % kMinutesPerDay < 0 ? 1 : 0);
}

// Day 0 gives -540, before the span begins; day 1 gives 900.
int64_t MidnightMinuteOf(int64_t day) {
  return day * kMinutesPerDay - kPushMinuteOfDay;
}

std::string LocalDateText(int64_t day) {
  return LocalMinuteText(MidnightMinuteOf(day)).substr(0, 10);
}

// Needs 0 <= first <= end <= size. The int64_t start value makes the sum run in 64 bits although
// the counts have 32.
int64_t SumOf(const std::vector<uint32_t>& perMinute, int64_t first, int64_t end) {
  return std::accumulate(perMinute.begin() + first, perMinute.begin() + end, int64_t{0});
}

// The expiry nights of records stamped on the days from `firstDay` to `lastDay`, before `limitMinute`.
void AddExpiryNights(int64_t firstDay,
                     int64_t lastDay,
                     int64_t lifetimeDays,
                     int64_t limitMinute,
                     int64_t cycleMinutes,
                     std::vector<Wave>& waves) {
  for (int64_t stamped = firstDay; stamped <= lastDay; ++stamped) {
    // A record is stamped again on the night it expires, so the nights repeat every lifetimeDays:
    // stamped on day 0 with 7 days, they are days 7, 14 and so on, the first at minute 9540.
    // lifetimeDays must be above 0, or the loop would not advance.
    for (int64_t night = stamped + lifetimeDays; MidnightMinuteOf(night) < limitMinute; night += lifetimeDays)
      waves.push_back({"expiry night " + LocalDateText(night), MidnightMinuteOf(night),
                       MidnightMinuteOf(night) + 2 * cycleMinutes});
  }
}

}  // namespace

std::string LocalMinuteText(int64_t minuteOfSpan) {
  const platform::LocalDateTime time = LocalTimeOf(PushStartMoment() + minuteOfSpan * 60);
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d", time.year, time.month, time.day, time.hour,
                time.minute);
  return text;
}

std::vector<Wave> WavesOf(const FleetOptions& options) {
  const int64_t spanMinutes = options.days * kMinutesPerDay;
  const int64_t cycle = options.cycleMinutes;
  // The push's window in minutes, its last one begun.
  const int64_t windowMinutes = (options.pushWindowSeconds + 59) / 60;
  std::vector<Wave> waves{{"push", 0, windowMinutes + cycle}};

  // Without a policy change the span's end stands in, so the push's expiry nights run through the
  // whole span; with one they stop at the change, which stamps the records anew.
  const int64_t changeMinute =
      options.policyChangeDay ? static_cast<int64_t>(*options.policyChangeDay * kMinutesPerDay) : spanMinutes;
  if (options.policyChangeDay)
    waves.push_back({"policy change", changeMinute, changeMinute + windowMinutes + cycle});

  const std::u16string forceTime(options.forceTime.begin(), options.forceTime.end());
  // forcetime counts weeks: 2 gives 14 days.
  const int64_t lifetimeDays = int64_t{7} * text::ReadWholeNumber(forceTime);
  if (lifetimeDays > 0) {
    // The first registrations fall within the push's window; after a change, every record is stamped
    // again within its window and one cycle.
    AddExpiryNights(0, DayOfMinute(windowMinutes - 1), lifetimeDays, changeMinute, cycle, waves);
    if (options.policyChangeDay)
      AddExpiryNights(DayOfMinute(changeMinute), DayOfMinute(changeMinute + windowMinutes + cycle - 1),
                      lifetimeDays, spanMinutes, cycle, waves);
  }

  for (const Outage& outage : options.outages) {
    // The start rounds down and the end up, so minutes the outage only touches belong to it:
    // 90,000 ms to 150,000 ms becomes minutes [1, 3).
    const int64_t start = outage.StartMs() / 60'000;
    const int64_t end = (outage.EndMs() + 59'999) / 60'000;
    waves.push_back({"outage " + outage.Text(), start, end});
    waves.push_back({"retry after " + outage.Text(), end, end + cycle});
  }

  std::vector<Wave> within;
  for (Wave& wave : waves) {
    wave.startMinute = std::max<int64_t>(wave.startMinute, 0);
    wave.endMinute = std::min(wave.endMinute, spanMinutes);
    // A wave wholly outside the span has its start at or past its end after the cut, and is
    // dropped here.
    if (wave.startMinute < wave.endMinute)
      within.push_back(std::move(wave));
  }
  // Stable, so waves that begin in the same minute keep the order in which they were added above,
  // the push first.
  std::stable_sort(within.begin(), within.end(),
                   [](const Wave& a, const Wave& b) { return a.startMinute < b.startMinute; });
  return within;
}

WaveFigures WaveFiguresOf(const LoadTally& tally, const Wave& wave) {
  const int64_t minutes = static_cast<int64_t>(tally.requestsPerMinute.size());
  const int64_t first = std::clamp<int64_t>(wave.startMinute, 0, minutes);
  // Clamping against first rather than 0 keeps the range valid for a wave past the tally's end: it
  // becomes empty and its sums are 0.
  const int64_t end = std::clamp<int64_t>(wave.endMinute, first, minutes);
  WaveFigures figures;
  figures.requests = SumOf(tally.requestsPerMinute, first, end);
  figures.succeeded = SumOf(tally.succeededPerMinute, first, end);
  figures.failed = SumOf(tally.failedPerMinute, first, end);
  figures.perMinute = PercentilesOf(tally.requestsPerMinute, first, end);
  const auto busiest =
      std::max_element(tally.requestsPerMinute.begin() + first, tally.requestsPerMinute.begin() + end);
  // max_element returns the first of equal maxima, so a tie goes to the earliest minute. In an
  // empty range it returns the end, which makes this first.
  figures.busiestMinute = busiest - tally.requestsPerMinute.begin();
  return figures;
}

}  // namespace orvel::fleet
