// The fleet's simulation: every endpoint runs the plug-in's own worker loop and cycle
// (orvel::RunPolicyWorker, reregist::RunReRegistCycle) on a simulated machine whose clock only moves when
// the worker waits, so nothing sleeps and an endpoint's whole span runs at once.
//
// Each endpoint: its first execute message arrives within the push window and starts a worker on a new
// policy object, which runs a cycle at once and then one every cycle time; the user may change, the
// changed policy arrives as an execute message that only refreshes the running worker's settings (it
// takes effect at the next read), and an agent restart closes the policy object (its worker ends at its
// next stop check, after one more cycle when the close cut its last wait short, as the real loop does) and
// delivers the policy to a new object, whose worker runs its first cycle at once. A server that answers
// after a delay holds the worker inside its request that long, and a close meanwhile gives up on it after
// the plug-in's close bound, as the real close does. The record, the user and the server's answers belong
// to the endpoint and outlive its policy objects.
#pragma once

#include <cstdint>

#include "tools/fleet_sim/endpoint_events.h"
#include "tools/fleet_sim/fleet_options.h"
#include "tools/fleet_sim/load_tally.h"

namespace orvel::fleet {

// Minutes in the span of `options`.
int64_t SpanMinutes(const FleetOptions& options);

// Runs one endpoint (index 0) whose story is `story` instead of a drawn one.
LoadTally RunEndpointStory(const FleetOptions& options, const EndpointEvents& story);

// Runs endpoints 0 to endpoints - 1 in `options.jobs` processes (this one and children); the result does
// not depend on their number. Throws std::runtime_error when a child process fails.
LoadTally RunFleet(const FleetOptions& options);

}  // namespace orvel::fleet
