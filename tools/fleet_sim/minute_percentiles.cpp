/*
 * Takes nearest-rank percentiles from a copy of the chosen minutes, selecting each rank without a
 * full sort.
 */
#include "tools/fleet_sim/minute_percentiles.h"

#include <algorithm>

namespace orvel::fleet {

MinutePercentiles PercentilesOf(const std::vector<uint32_t>& perMinute, int64_t first, int64_t end) {
  const int64_t size = static_cast<int64_t>(perMinute.size());
  first = std::clamp<int64_t>(first, 0, size);
  end = std::clamp<int64_t>(end, first, size);
  MinutePercentiles percentiles;
  if (first == end)
    return percentiles;
  // A copy, because nth_element reorders what it works on and perMinute must stay in time order.
  std::vector<uint32_t> counts(perMinute.begin() + first, perMinute.begin() + end);
  // Rank ceil(share * n), 1-based; the shares in thousandths keep 99.9 % exact.
  const auto rank = [n = static_cast<int64_t>(counts.size())](int64_t thousandths) {
    // Adding 999 rounds the division up: for 1440 minutes the ranks are 720 (p50), 1426 (p99) and
    // 1439 (p99.9).
    return std::max<int64_t>(1, (thousandths * n + 999) / 1000);
  };
  const auto at = [&counts](int64_t oneBasedRank) {
    // Only moves elements around, so the calls below may come in any order.
    std::nth_element(counts.begin(), counts.begin() + (oneBasedRank - 1), counts.end());
    return counts[oneBasedRank - 1];
  };
  percentiles.p50 = at(rank(500));
  percentiles.p99 = at(rank(990));
  percentiles.p999 = at(rank(999));
  percentiles.max = *std::max_element(counts.begin(), counts.end());
  return percentiles;
}

}  // namespace orvel::fleet
