#include "plugin/policy_task.h"

#include <exception>
#include <string>

#include "host/log_lines.h"
#include "plugin/abandoned_workers.h"
#include "plugin/wait_step.h"
#include "text/text_rules.h"

namespace orvel {
namespace {

int32_t CycleMinutes(const policy::SettingsCell& settings) {
  return text::ReadWholeNumber(settings.Current()->cycleTime);
}

// A line for a failure that the worker contained, so that none passes in silence. Writing it may fail as
// well (no memory for the text): that one is dropped.
void LogContainedFailure(HostBus& bus, const char* what) noexcept {
  try {
    const std::string description(what);
    Log(bus, ORVEL_HERE, log_lines::kContainedFailure,
        std::u16string(description.begin(), description.end()));
  } catch (...) {
  }
}

void RunOneCycle(const CycleFunction& cycle,
                 const policy::PolicySettings& settings,
                 reregist::CycleServices& services) {
  try {
    cycle(settings, services);
  } catch (const std::exception& failure) {
    // One that escapes the cycle must not end the host.
    LogContainedFailure(services.bus, failure.what());
  } catch (...) {
    LogContainedFailure(services.bus, "unknown");
  }
}

}  // namespace

PolicyTask::PolicyTask(platform::Platform& platform,
                       HostBus& bus,
                       CycleFunction cycle,
                       std::shared_ptr<policy::SettingsCell> settings,
                       reregist::UserLookupLibrary& userLookup,
                       reregist::RecordMemory& recordMemory)
    : platform_(platform),
      bus_(bus),
      cycle_(std::move(cycle)),
      settings_(std::move(settings)),
      userLookup_(userLookup),
      recordMemory_(recordMemory),
      guardedPlatform_(platform, abandoned_),
      guardedBus_(bus, abandoned_),
      guardedUserLookup_(userLookup, platform, abandoned_),
      guardedRecordMemory_(recordMemory, abandoned_),
      cycleState_(guardedUserLookup_, guardedRecordMemory_) {
  cycleState_.registration.abandoned = &abandoned_;
}

std::shared_ptr<PolicyTask> PolicyTask::Successor(const PolicyTask& abandonedTask) {
  auto next = std::make_shared<PolicyTask>(abandonedTask.platform_, abandonedTask.bus_, abandonedTask.cycle_,
                                           abandonedTask.settings_, abandonedTask.userLookup_,
                                           abandonedTask.recordMemory_);
  next->stopRequested_ = abandonedTask.stopRequested_.load();
  return next;
}

void PolicyTask::Abandon() {
  abandoned_ = true;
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
  reregist::CycleServices services{task.guardedPlatform_, task.guardedBus_, task.cycleState_};
  try {
    for (;;) {
      // One snapshot serves the pass's test and its cycle.
      const std::shared_ptr<const policy::PolicySettings> settings = task.settings_->Current();
      // A negative cycle time would run cycles back to back without a stop check: it ends the worker too.
      if (text::ReadWholeNumber(settings->cycleTime) <= 0)
        return;
      RunOneCycle(task.cycle_, *settings, services);
      for (int32_t step = 0; step < CycleMinutes(*task.settings_); ++step) {
        if (task.StopRequested())
          return;
        task.stopEvent_->WaitFor(kWaitStepMs);
      }
    }
  } catch (const std::exception& failure) {
    // Only a failure to allocate can get here; the worker ends.
    LogContainedFailure(task.guardedBus_, failure.what());
  } catch (...) {
    LogContainedFailure(task.guardedBus_, "unknown");
  }
}

}  // namespace orvel
