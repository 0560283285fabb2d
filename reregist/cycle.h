// One run of the re-registration cycle, on the policy object's worker thread.
#pragma once

#include "host/host_bus.h"
#include "platform/platform.h"
#include "policy/policy_settings.h"
#include "reregist/record_memory.h"
#include "reregist/registration_client.h"
#include "reregist/user_identification.h"

namespace orvel::reregist {

// What survives from one run to the next for one policy object.
struct CycleState {
  // `userLookup` is where the employee number comes from: a worker's guarded way to the process's
  // user-lookup library, or a library of the caller's own. `recordMemory` keeps what the record could not
  // be written with: a worker's guarded way to the process's memory, or the caller's own (a new process's).
  // Shared, never owned here; both must outlive the state.
  CycleState(UserLookup& userLookup, RecordMemory& recordMemory)
      : userLookup(userLookup), recordMemory(recordMemory) {}

  // The registration library, loaded by the first run that reaches a request and kept until the policy
  // object (or the worker that outlives it) ends.
  RegistrationLibrary registration;
  UserLookup& userLookup;
  RecordMemory& recordMemory;
};

// What a run works with. The worker hands in a platform and a bus that go silent once the policy object
// has abandoned it.
struct CycleServices {
  platform::Platform& platform;
  HostBus& bus;
  CycleState& state;
};

// Decides whether the machine's holder must be registered again and, if so, does it:
//   - a disabled policy, or a registType other than "0" (employee number) and "1" (domain account), does
//     nothing at all;
//   - otherwise the record is brought in line with the policy, the user identified and compared with the
//     record; an empty or unchanged identity ends the run, and so does an employee number that the record
//     cannot hold (one with a line break or a NUL);
//   - a changed one is sent to the server, the RegInfo document built from its answer is handed to the
//     registration library, an accepted document is recorded, and the host framework is notified;
//   - a request that fails (no interface, a failure status, an answer that is no JSON document) hands
//     nothing over and leaves the record as it was; the host is still notified.
// Every step is logged through `services.bus`. Never throws.
void RunReRegistCycle(const policy::PolicySettings& settings, CycleServices& services);

}  // namespace orvel::reregist
