/*
 * Counts requests and deliveries by minute of the span and merges the tallies of several
 * processes. A total grows only when its minute lies within the span, so it matches the sum of its
 * per-minute array.
 */
#include "tools/fleet_sim/load_tally.h"

#include "tools/fleet_sim/endpoint_events.h"

namespace orvel::fleet {
namespace {

// The sign is checked before the division, which rounds toward zero: -1 ms would otherwise land in
// minute 0.
bool CountAt(std::vector<uint32_t>& perMinute, int64_t atMs) {
  if (atMs < 0)
    return false;
  const uint64_t minute = static_cast<uint64_t>(atMs / kMsPerMinute);
  if (minute >= perMinute.size())
    return false;
  ++perMinute[minute];
  return true;
}

// Adds only the minutes both arrays have, while Add sums the totals in full, so both tallies must
// cover the same span.
void AddInto(std::vector<uint32_t>& into, const std::vector<uint32_t>& from) {
  for (size_t i = 0; i < into.size() && i < from.size(); ++i)
    into[i] += from[i];
}

}  // namespace

void LoadTally::CountRequest(int64_t atMs) {
  if (CountAt(requestsPerMinute, atMs))
    ++requests;
}

void LoadTally::CountFailedRequest(int64_t atMs) {
  if (CountAt(requestsPerMinute, atMs)) {
    ++requests;
    ++failedRequests;
  }
}

void LoadTally::CountDelivery(int64_t atMs) {
  if (CountAt(deliveriesPerMinute, atMs))
    ++deliveries;
}

void LoadTally::Add(const LoadTally& other) {
  AddInto(requestsPerMinute, other.requestsPerMinute);
  AddInto(deliveriesPerMinute, other.deliveriesPerMinute);
  requests += other.requests;
  deliveries += other.deliveries;
  failedRequests += other.failedRequests;
  cycles += other.cycles;
  policyObjects += other.policyObjects;
}

}  // namespace orvel::fleet
