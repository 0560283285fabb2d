// What a policy object and its worker thread share, and the worker's loop.
//
// The policy object and its worker each hold a reference to one `PolicyTask`, so whatever the worker
// touches stays alive until the worker itself lets go, even when the host destroyed the object first. When
// the object gives up on a worker (close waited 3000 ms in vain), it raises its abandoned flag: from then on
// the cycle's platform and bus stay silent, and the object starts any later worker on a fresh task.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "host/host_bus.h"
#include "platform/platform.h"
#include "plugin/guarded_services.h"
#include "policy/settings_cell.h"
#include "reregist/cycle.h"

namespace orvel {

// One run of the re-registration cycle; reregist::RunReRegistCycle in the product.
using CycleFunction = std::function<void(const policy::PolicySettings&, reregist::CycleServices&)>;

class PolicyTask {
 public:
  // `userLookup` is the process's user-lookup library and `recordMemory` the process's record memory
  // (others in tests, as of another process); both must outlive the task.
  PolicyTask(platform::Platform& platform,
             HostBus& bus,
             CycleFunction cycle,
             std::shared_ptr<policy::SettingsCell> settings,
             reregist::UserLookupLibrary& userLookup,
             reregist::RecordMemory& recordMemory);
  PolicyTask(const PolicyTask&) = delete;
  PolicyTask& operator=(const PolicyTask&) = delete;
  // A task for the next worker after `abandonedTask`'s was given up: the same platform, bus, cycle,
  // settings cell, user-lookup library, record memory and stop request, with a flag, stop event and cycle
  // state of its own.
  [[nodiscard]] static std::shared_ptr<PolicyTask> Successor(const PolicyTask& abandonedTask);

  // The worker ends at its next stop check; a request stays for every later worker on this task and its
  // successors.
  void RequestStop() { stopRequested_ = 1; }
  [[nodiscard]] bool StopRequested() const { return stopRequested_.load() != 0; }

  // The event that cuts the worker's wait steps short. Set by the object before it starts the first
  // worker; only waited on by the worker.
  [[nodiscard]] bool HasStopEvent() const { return stopEvent_ != nullptr; }
  void SetStopEvent(std::unique_ptr<platform::StopEvent> stopEvent) { stopEvent_ = std::move(stopEvent); }
  // Ends the worker's current wait step at once; needs the stop event.
  void WakeWorker() { stopEvent_->Signal(); }

  // Close gave up on the worker: raises the abandoned flag and, unless the worker has ended meanwhile,
  // counts it among the process's abandoned workers until it ends.
  void Abandon();
  // The worker's last act on the task, after its routine returned.
  void WorkerEnded();

  friend void RunPolicyWorker(PolicyTask& task);

 private:
  platform::Platform& platform_;
  HostBus& bus_;
  const CycleFunction cycle_;
  // The object's settings: the object publishes into it, every worker it ever started reads from it.
  const std::shared_ptr<policy::SettingsCell> settings_;
  reregist::UserLookupLibrary& userLookup_;
  reregist::RecordMemory& recordMemory_;
  std::atomic<int32_t> stopRequested_{0};
  // Declared before everything that watches it, so it outlives the guards and the cycle's state.
  std::atomic<bool> abandoned_{false};
  GuardedPlatform guardedPlatform_;
  GuardedBus guardedBus_;
  GuardedUserLookup guardedUserLookup_;
  GuardedRecordMemory guardedRecordMemory_;
  std::unique_ptr<platform::StopEvent> stopEvent_;
  // Reaches the user-lookup library and the record memory through their guards.
  reregist::CycleState cycleState_;

  enum WorkerPhase : int { kWorkerRunning, kWorkerEnded, kWorkerAbandoned };
  // Decides, between close and the worker, which of them settles the process's count.
  std::atomic<int> workerPhase_{kWorkerRunning};
};

// The worker thread's routine: reads the cycle time (whole minutes) and ends when it is 0 or less; else
// runs one cycle, then waits one step (kWaitStepMs) at a time while the step count is below the cycle time
// read afresh before each step, ending at the first step that finds the stop request set; then starts over.
// A failure that escapes a cycle is contained and the worker goes on to its wait. Needs the task's stop
// event. Never throws.
void RunPolicyWorker(PolicyTask& task);

}  // namespace orvel
