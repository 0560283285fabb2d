#include "plugin/domainfun.h"

#include "host/log_lines.h"
#include "plugin/abandoned_workers.h"
#include "policy/settings_reader.h"

namespace orvel {

Cdomainfun::Cdomainfun(platform::Platform& platform,
                       HostBus& bus,
                       CycleFunction cycle,
                       reregist::UserLookupLibrary& userLookup,
                       reregist::RecordMemory& recordMemory)
    : platform_(platform),
      bus_(bus),
      settings_(std::make_shared<policy::SettingsCell>()),
      task_(std::make_shared<PolicyTask>(platform,
                                         bus,
                                         std::move(cycle),
                                         settings_,
                                         userLookup,
                                         recordMemory)) {}

Cdomainfun::~Cdomainfun() {
  // The host may release the object without a close message; the worker must not outlive its stop.
  try {
    std::lock_guard<std::mutex> lock(lifecycle_);
    StopWorker();
  } catch (...) {
  }
}

int32_t Cdomainfun::HandleMessage(PolicyMessage* message) {
  if (message == nullptr)
    return 5;
  try {
    int32_t code = 0;
    if (!message->GetEventCode(&code))
      return 0;
    switch (code) {
      case kEventOpen:
        Log(bus_, ORVEL_HERE, log_lines::kOpened);
        break;
      case kEventClose:
        Close();
        break;
      case kEventExecute:
        Execute(*message);
        break;
      default:
        break;
    }
  } catch (...) {
    // Nothing crosses the host boundary.
  }
  return 0;
}

void Cdomainfun::Execute(PolicyMessage& message) {
  std::lock_guard<std::mutex> lock(lifecycle_);
  static_cast<IVeskObject*>(this)->SetObjectId(kModuleId);
  Log(bus_, ORVEL_HERE, log_lines::kExecuting);
  settings_->Publish(std::make_shared<const policy::PolicySettings>(
      policy::ReadPolicyContent(&message, *settings_->Current(), bus_)));
  StartWorkerIfNone();
}

void Cdomainfun::Close() {
  {
    std::lock_guard<std::mutex> lock(lifecycle_);
    StopWorker();
  }
  Log(bus_, ORVEL_HERE, log_lines::kClosed);
}

void Cdomainfun::StartWorkerIfNone() {
  if (workerThread_)
    return;
  if (AbandonedWorkerBoundReached()) {
    Log(bus_, ORVEL_HERE, log_lines::kAbandonedWorkersAtBound);
    return;  // the next execute after one of them ended starts a worker
  }
  if (!task_->HasStopEvent())
    task_->SetStopEvent(platform_.CreateStopEvent().value_or(nullptr));
  if (!task_->HasStopEvent())
    return;  // no worker without a way to stop it; the next execute tries again
  std::shared_ptr<PolicyTask> task = task_;
  workerThread_ = platform_
                      .StartThread([task] {
                        RunPolicyWorker(*task);
                        task->WorkerEnded();
                      })
                      .value_or(nullptr);
}

void Cdomainfun::StopWorker() {
  task_->RequestStop();
  if (!workerThread_)
    return;
  task_->WakeWorker();
  if (workerThread_->IsCurrent()) {
    // The host closes or releases from inside one of the worker's own calls (a notification, a log line):
    // waiting would only wait for ourselves. The worker finishes its cycle on its task, in full, and ends at
    // its next stop check; a later worker gets a task of its own.
    task_ = PolicyTask::Successor(*task_);
  } else if (!workerThread_->WaitForExit(kCloseWaitMs)) {
    task_->Abandon();
    task_ = PolicyTask::Successor(*task_);
  }
  workerThread_.reset();
}

Cdomainfun::WorkerState Cdomainfun::CurrentWorkerState() {
  std::lock_guard<std::mutex> lock(lifecycle_);
  if (!workerThread_)
    return WorkerState::kIdle;
  return workerThread_->WaitForExit(0) ? WorkerState::kEnded : WorkerState::kRunning;
}

const HostWideChar* Cdomainfun::GetPolicyIdText() {
  return reinterpret_cast<const HostWideChar*>(settings_->Current()->policyId.c_str());
}

int16_t Cdomainfun::GetPolicyFunctionId() {
  return settings_->Current()->functionId;
}

int32_t Cdomainfun::GetPluginId() {
  return GetObjectId();
}

const char* Cdomainfun::GetNarrowText() {
  return narrowText_.c_str();
}

int32_t Cdomainfun::ReservedCheck(uint32_t) {
  return 1;
}

}  // namespace orvel
