/*
 * Counts requests and deliveries into the minute they were sent in, and adds tallies together. The
 * minute is looked up before anything is counted, so an event outside the span changes neither the
 * arrays nor the totals.
 */
#include "tools/fleet_sim/load_tally.h"

#include "tools/fleet_sim/endpoint_events.h"

namespace orvel::fleet {
namespace {

// The minute of the span that `atMs` falls in; -1 outside the span.
int64_t MinuteOf(const std::vector<uint32_t>& perMinute, int64_t atMs) {
  // Needed before the division, which truncates toward zero and would put -1 ms into minute 0.
  if (atMs < 0)
    return -1;
  const uint64_t minute = static_cast<uint64_t>(atMs / kMsPerMinute);
  return minute < perMinute.size() ? static_cast<int64_t>(minute) : -1;
}

void AddInto(std::vector<uint32_t>& into, const std::vector<uint32_t>& from) {
  // Adds only the minutes both arrays have; neither is resized.
  for (size_t i = 0; i < into.size() && i < from.size(); ++i)
    into[i] += from[i];
}

}  // namespace

void LoadTally::CountRequest(int64_t atMs, RequestOutcome outcome) {
  const int64_t minute = MinuteOf(requestsPerMinute, atMs);
  if (minute < 0)
    return;
  ++requestsPerMinute[minute];
  ++requests;
  // Each request lands in exactly one of the succeeded, failed and unanswered arrays. A given-up
  // request also counts as failed, so givenUpRequests is part of failedRequests. Successes have no
  // total of their own; they are what remains of requests.
  switch (outcome) {
    case RequestOutcome::kSucceeded:
      ++succeededPerMinute[minute];
      break;
    case RequestOutcome::kGivenUp:
      ++givenUpRequests;
      [[fallthrough]];
    case RequestOutcome::kFailed:
      ++failedPerMinute[minute];
      ++failedRequests;
      break;
    case RequestOutcome::kUnanswered:
      ++unansweredPerMinute[minute];
      ++unansweredRequests;
      break;
  }
}

void LoadTally::CountDelivery(int64_t atMs) {
  const int64_t minute = MinuteOf(deliveriesPerMinute, atMs);
  if (minute < 0)
    return;
  ++deliveriesPerMinute[minute];
  ++deliveries;
}

// The totals are added on their own rather than summed from the arrays, so both tallies should
// cover the same number of minutes for the two to agree.
void LoadTally::Add(const LoadTally& other) {
  AddInto(requestsPerMinute, other.requestsPerMinute);
  AddInto(deliveriesPerMinute, other.deliveriesPerMinute);
  AddInto(succeededPerMinute, other.succeededPerMinute);
  AddInto(failedPerMinute, other.failedPerMinute);
  AddInto(unansweredPerMinute, other.unansweredPerMinute);
  requests += other.requests;
  deliveries += other.deliveries;
  failedRequests += other.failedRequests;
  givenUpRequests += other.givenUpRequests;
  unansweredRequests += other.unansweredRequests;
  cycles += other.cycles;
  policyObjects += other.policyObjects;
}

}  // namespace orvel::fleet
