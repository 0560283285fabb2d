// What the management server saw from the endpoints one process simulated: its requests per minute of the
// span, how each of them ended, and the totals. Tallies of several processes add up into the fleet's.
#pragma once

#include <cstdint>
#include <vector>

namespace orvel::fleet {

// How a request ended for the endpoint that sent it.
enum class RequestOutcome {
  kSucceeded,   // answered with the user's details, which the cycle went on to use
  kFailed,      // answered with a failed status: the server was down
  kGivenUp,     // the close gave up on the worker while it waited for the answer: the answer went unused
  kUnanswered,  // still waiting when the span ended
};

struct LoadTally {
  explicit LoadTally(int64_t minutes)
      : requestsPerMinute(minutes, 0),
        deliveriesPerMinute(minutes, 0),
        succeededPerMinute(minutes, 0),
        failedPerMinute(minutes, 0),
        unansweredPerMinute(minutes, 0) {}

  // Counts a request (SendRequest) or a RegInfo delivery (SendReRegInfo) at `atMs` since the push began
  // (a request in the minute it was sent, whenever it ended); one at or after the span's end is not
  // counted.
  void CountRequest(int64_t atMs, RequestOutcome outcome = RequestOutcome::kSucceeded);
  void CountDelivery(int64_t atMs);
  void Add(const LoadTally& other);

  std::vector<uint32_t> requestsPerMinute;  // every request sent, however it ended
  std::vector<uint32_t> deliveriesPerMinute;
  std::vector<uint32_t> succeededPerMinute;
  // Failed and given up: the requests whose answer the endpoint did not use.
  std::vector<uint32_t> failedPerMinute;
  std::vector<uint32_t> unansweredPerMinute;  // still waiting at the span's end
  uint64_t requests = 0;
  uint64_t deliveries = 0;
  uint64_t failedRequests = 0;      // failed or given up
  uint64_t givenUpRequests = 0;     // of those, given up by a close
  uint64_t unansweredRequests = 0;  // still waiting at the span's end
  uint64_t cycles = 0;              // runs of the cycle, whatever they decided
  uint64_t policyObjects = 0;       // first executes and restarts
};

}  // namespace orvel::fleet
