#include "plugin/policy_task.h"

#include <exception>
#include <string>

#include "host/log_lines.h"
#include "plugin/abandoned_workers.h"
#include "plugin/wait_step.h"
#include "text/text_rules.h"

namespace orvel {
namespace {

int32_t CycleMinutes(const PolicyTask& task) {
  return text::ReadWholeNumber(task.settings->Current()->cycleTime);
}

// A line for a failure that the worker contained, so that none passes in silence. Writing it may fail as
// well (no memory for the text): that one is dropped.
void LogContainedFailure(PolicyTask& task, const char* what) noexcept {
  try {
    const std::string description(what);
    Log(task.guardedBus, ORVEL_HERE, log_lines::kContainedFailure,
        std::u16string(description.begin(), description.end()));
  } catch (...) {
  }
}

void RunOneCycle(PolicyTask& task, const policy::PolicySettings& settings) {
  reregist::CycleServices services{task.guardedPlatform, task.guardedBus, task.cycleState};
  try {
    task.cycle(settings, services);
  } catch (const std::exception& failure) {
    // One that escapes the cycle must not end the host.
    LogContainedFailure(task, failure.what());
  } catch (...) {
    LogContainedFailure(task, "unknown");
  }
}

}  // namespace

PolicyTask::PolicyTask(platform::Platform& platform,
                       HostBus& bus,
                       CycleFunction cycle,
                       std::shared_ptr<policy::SettingsCell> settings,
                       reregist::UserLookupLibrary& userLookup)
    : platform(platform),
      bus(bus),
      cycle(std::move(cycle)),
      settings(std::move(settings)),
      userLookup(userLookup),
      guardedPlatform(platform, abandoned),
      guardedBus(bus, abandoned),
      guardedUserLookup(userLookup, platform, abandoned) {
  cycleState.userLookup = &guardedUserLookup;
  cycleState.registration.abandoned = &abandoned;
}

std::shared_ptr<PolicyTask> PolicyTask::Successor(const PolicyTask& abandonedTask) {
  auto next = std::make_shared<PolicyTask>(abandonedTask.platform, abandonedTask.bus, abandonedTask.cycle,
                                           abandonedTask.settings, abandonedTask.userLookup);
  next->stopRequested = abandonedTask.stopRequested.load();
  return next;
}

void PolicyTask::Abandon() {
  abandoned = true;
  // Counted before the worker can see the phase change, so its uncounting never comes first.
  CountAbandonedWorker();
  int running = kWorkerRunning;
  if (!workerPhase_.compare_exchange_strong(running, kWorkerAbandoned))
    UncountAbandonedWorker();  // it ended between the wait and here
}

void PolicyTask::WorkerEnded() {
  if (workerPhase_.exchange(kWorkerEnded) == kWorkerAbandoned)
    UncountAbandonedWorker();
}

void RunPolicyWorker(PolicyTask& task) {
  try {
    for (;;) {
      // One snapshot serves the pass's test and its cycle.
      const std::shared_ptr<const policy::PolicySettings> settings = task.settings->Current();
      // A negative cycle time would run cycles back to back without a stop check: it ends the worker too.
      if (text::ReadWholeNumber(settings->cycleTime) <= 0)
        return;
      RunOneCycle(task, *settings);
      for (int32_t step = 0; step < CycleMinutes(task); ++step) {
        if (task.stopRequested.load() != 0)
          return;
        task.stopEvent->WaitFor(kWaitStepMs);
      }
    }
  } catch (const std::exception& failure) {
    // Only a failure to allocate can get here; the worker ends.
    LogContainedFailure(task, failure.what());
  } catch (...) {
    LogContainedFailure(task, "unknown");
  }
}

}  // namespace orvel
