// What the management server saw from the endpoints one process simulated: its requests per minute of the
// span and the totals. Tallies of several processes add up into the fleet's.
#pragma once

#include <cstdint>
#include <vector>

namespace orvel::fleet {

struct LoadTally {
  explicit LoadTally(int64_t minutes) : requestsPerMinute(minutes, 0), deliveriesPerMinute(minutes, 0) {}

  // Counts a request (SendRequest) or a RegInfo delivery (SendReRegInfo) at `atMs` since the push began;
  // one at or after the span's end is not counted.
  void CountRequest(int64_t atMs);
  // A request that the server, being down, answered with a failed status.
  void CountFailedRequest(int64_t atMs);
  void CountDelivery(int64_t atMs);
  void Add(const LoadTally& other);

  std::vector<uint32_t> requestsPerMinute;
  std::vector<uint32_t> deliveriesPerMinute;
  uint64_t requests = 0;
  uint64_t deliveries = 0;
  uint64_t failedRequests = 0;
  uint64_t cycles = 0;         // runs of the cycle, whatever they decided
  uint64_t policyObjects = 0;  // first executes and restarts
};

}  // namespace orvel::fleet
