// What happens to one endpoint from outside during the simulated span: the moment its first execute
// message arrives, and in time order the changes of its user, the arrival of the changed policy and the
// agent's restarts. Drawn from a random stream of the endpoint's own (the seed and the endpoint's index),
// so an endpoint's story does not depend on how the fleet is split over processes.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/fleet_sim/fleet_options.h"

namespace orvel::fleet {

constexpr int64_t kMsPerMinute = 60'000;
constexpr int64_t kMsPerDay = 86'400'000;

struct TimedEvent {
  enum class Kind { kUserChange, kPolicyChange, kAgentRestart };
  int64_t atMs;  // since the push began
  Kind kind;
};

struct EndpointEvents {
  int64_t firstExecuteMs = 0;      // since the push began
  std::vector<TimedEvent> events;  // in time order, all before the end of the span
};

EndpointEvents DrawEndpointEvents(const FleetOptions& options, int64_t endpointIndex);

}  // namespace orvel::fleet
