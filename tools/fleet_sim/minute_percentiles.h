// How the requests of a stretch of minutes spread over its minutes: percentiles of the per-minute counts.
#pragma once

#include <cstdint>
#include <vector>

namespace orvel::fleet {

struct MinutePercentiles {
  uint32_t p50 = 0;
  uint32_t p99 = 0;
  uint32_t p999 = 0;  // p99.9
  uint32_t max = 0;
};

// The percentiles of the counts of minutes [first, end) of `perMinute` (clamped to it), minutes without a
// request included, by the nearest rank: pN is the smallest count that at least N % of the minutes do not
// exceed. All 0 for no minutes.
MinutePercentiles PercentilesOf(const std::vector<uint32_t>& perMinute, int64_t first, int64_t end);

}  // namespace orvel::fleet
