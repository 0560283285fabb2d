// One run of the re-registration cycle, on the policy object's worker thread.
#pragma once

#include "frame/host_bus.h"
#include "platform/platform.h"
#include "policy/policy_settings.h"

namespace orvel::reregist {

// What survives from one run to the next for one policy object.
struct CycleState {};

// What a run works with. The worker hands in a platform and a bus that go silent once the policy object
// has abandoned it.
struct CycleServices {
  platform::Platform& platform;
  HostBus& bus;
  CycleState& state;
};

// Decides whether the machine's holder must be registered again and, if so, does it. Never throws.
void RunReRegistCycle(const policy::PolicySettings& settings, CycleServices& services);

}  // namespace orvel::reregist
