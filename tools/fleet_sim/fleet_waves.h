// The waves of a run: the stretches of the span where the record's rules put a burst of registrations, so
// that the summary gives each its own figures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fleet_sim/fleet_options.h"
#include "tools/fleet_sim/load_tally.h"
#include "tools/fleet_sim/minute_percentiles.h"

namespace orvel::fleet {

// Minutes [startMinute, endMinute) of the span, counted from the push.
struct Wave {
  std::string name;
  int64_t startMinute = 0;
  int64_t endMinute = 0;
};

// The waves of a run with `options`, in the order they begin, each cut to the span (none that lies beyond
// it):
//   - "push": the push's window and one cycle time after it, where the first cycles register;
//   - "expiry night YYYY-MM-DD": two cycle times from local midnight of each night on which the records
//     stamped by the push (or, from its day on, by the policy change) reach forcetime weeks of age; the
//     first cycle after midnight clears a record, the second registers. None for a forcetime of 0 or none,
//     whose records expire at every second cycle;
//   - "policy change": its window and one cycle time after it, where the next cycle registers;
//   - "outage DAY:HOUR:HOURS": the outage's minutes (the last one begun), and "retry after DAY:HOUR:HOURS":
//     the cycle time after its end, where every registration that came due during it is asked again.
std::vector<Wave> WavesOf(const FleetOptions& options);

struct WaveFigures {
  uint64_t requests = 0;
  uint64_t succeeded = 0;
  uint64_t failed = 0;  // failed or given up; requests unanswered at the span's end are in neither
  MinutePercentiles perMinute;
  int64_t busiestMinute = 0;  // the first minute with perMinute.max requests
};

WaveFigures WaveFiguresOf(const LoadTally& tally, const Wave& wave);

// "YYYY-MM-DD hh:mm", the local time of a minute of the span.
std::string LocalMinuteText(int64_t minuteOfSpan);

}  // namespace orvel::fleet
