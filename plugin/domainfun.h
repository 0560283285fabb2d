// The policy object: the domain-information re-registration policy.
//
// The host makes one with CreateFunPlugin(0x201C5) and delivers open, execute and close messages to
// HandleMessage on its own threads, possibly several at once. Execute publishes fresh settings and, when
// the object has no worker, starts one, unless the process already has kAbandonedWorkerBound abandoned
// workers alive (then it logs so and starts none); close stops the worker, waiting at most 3000 ms, and
// gives up on one that is still busy then (it is never killed: it finishes on the state it shares with
// this object and stays silent). The last Release destroys the object; a worker still around then is stopped
// the same way, without the close line.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "host/host_bus.h"
#include "host/object_impl.h"
#include "platform/platform.h"
#include "plugin/policy_task.h"
#include "policy/settings_cell.h"

namespace orvel {

class Cdomainfun;
using CdomainfunBase = IFunPluginImpl<Cdomainfun, CVeskObjectImpl<Cdomainfun, IFunPlugin>>;

class Cdomainfun final : public CdomainfunBase {
 public:
  // Event codes of the host's messages.
  static constexpr int32_t kEventOpen = 3;
  static constexpr int32_t kEventClose = 4;
  static constexpr int32_t kEventExecute = 0x201C501;
  // The longest a close waits for the worker before giving up on it.
  static constexpr uint32_t kCloseWaitMs = 3000;

  // `platform` and `bus` must outlive the object and every worker it starts; `cycle` runs on the worker and
  // reaches `userLookup` and `recordMemory` (the process's user-lookup library and record memory unless a
  // test gives others, which must outlive the workers too) only through its worker's guards. Throws
  // std::bad_alloc when it cannot be made; the factory turns that into a null result.
  Cdomainfun(platform::Platform& platform,
             HostBus& bus,
             CycleFunction cycle,
             reregist::UserLookupLibrary& userLookup = reregist::UserLookupLibrary::ForProcess(),
             reregist::RecordMemory& recordMemory = reregist::ProcessRecordMemory::ForProcess());

  // 5 for a null message, otherwise 0 whatever the message says; contains every failure.
  int32_t HandleMessage(PolicyMessage* message) override;

  // Operations this object adds to the table, in table order.
  // The policy identifier; valid until the next execute message refreshes the settings.
  virtual const HostWideChar* GetPolicyIdText();
  virtual int16_t GetPolicyFunctionId();
  // The result of GetObjectId, called through the table.
  virtual int32_t GetPluginId();
  // Nothing ever fills it: always "".
  virtual const char* GetNarrowText();
  virtual int32_t ReservedCheck(uint32_t ignored);

  // Not in the table: where the worker stands, for the host simulator and the tests. Idle: none started
  // (or close dropped it); running: it cycles or waits; ended: it finished by itself and close has not
  // dropped it yet.
  enum class WorkerState { kIdle, kRunning, kEnded };
  [[nodiscard]] WorkerState CurrentWorkerState();

 private:
  friend struct ObjectStorage<Cdomainfun>;
  ~Cdomainfun();

  void Execute(PolicyMessage& message);
  void Close();
  void StartWorkerIfNone();
  // Sets the stop request, cuts the worker's wait short and waits for it at most kCloseWaitMs; a worker
  // still running then is abandoned. Drops the worker either way.
  void StopWorker();

  platform::Platform& platform_;
  HostBus& bus_;
  const std::shared_ptr<policy::SettingsCell> settings_;
  // Serialises the messages' work on the worker: one start, one stop at a time.
  std::mutex lifecycle_;
  std::shared_ptr<PolicyTask> task_;
  std::unique_ptr<platform::Thread> workerThread_;
  std::string narrowText_;
};

}  // namespace orvel
