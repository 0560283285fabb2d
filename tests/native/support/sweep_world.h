// One machine as the sweeps run the plug-in on: the fake platform with the agent folder, the record and
// the console user, the agent's libraries (SweptAgent), all reached through a swept platform that
// reports every call to the world's CallPlan (and, behind it, a platform that counts what arrives, so that
// a call past the hooks shows); the host's bus; and a user-lookup library and record memory of its own, as
// a new agent process has. A world is used for one run; the next run gets a new world with the record
// carried over, as after an agent restart.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "policy/policy_settings.h"
#include "reregist/record_memory.h"
#include "reregist/user_identification.h"
#include "tests/native/support/agent_paths.h"
#include "tests/native/support/call_plan.h"
#include "tests/native/support/capture_bus.h"
#include "tests/native/support/fake_platform.h"
#include "tests/native/support/reached_platform.h"
#include "tests/native/support/swept_agent.h"
#include "tests/native/support/swept_platform.h"
#include "tools/host_support/scripted_message.h"

namespace orvel::testing {

inline const std::u16string kSweepRecordFile = kAgentRecordPath;

// The agent's part of a machine.
struct SweepAgentSetup {
  std::string employeeNumber;
  std::u16string consoleUser;
  std::string answer;  // the server's answer, UTF-8
};

// What a run through the policy object showed besides the bus, the agent's libraries and the record.
struct ObjectRun {
  bool hung = false;              // the worker did not reach its wait, or did not end after close
  bool arrangedCallHeld = false;  // close came while the arranged call ran
  bool closeGaveUp = false;
  std::vector<std::string> callsAfterGiveUp;  // platform and library calls that began after it
  size_t busCallsAfterGiveUp = 0;
};

class SweepWorld {
 public:
  // `record` is the record file's content, none for a machine without one.
  SweepWorld(const SweepAgentSetup& setup, const std::optional<FakePlatform::ProfileFile>& record);

  // A run as the host makes it: a new policy object gets `execute`, its worker runs its first cycle, close
  // comes, and the object is released. With close arranged at a call, close comes while that call runs.
  ObjectRun RunThroughObject(const sim::MessageScript& execute, bool closeArranged);
  // One cycle on this thread, straight on the swept platform: no object, no worker, no guard.
  void RunCycle(const policy::PolicySettings& settings);

  // The record file's content; none when there is no file.
  std::optional<FakePlatform::ProfileFile> Record();

  FakePlatform fake;
  ReachedPlatform reached{fake};
  CallPlan plan;
  SweptPlatform swept{reached, plan};
  SweptAgent agent{plan};
  CaptureBus bus;
  reregist::UserLookupLibrary userLookup;
  reregist::ProcessRecordMemory recordMemory;
};

// The settings an execute message gives a new policy object.
[[nodiscard]] policy::PolicySettings SettingsOf(const sim::MessageScript& execute);

}  // namespace orvel::testing
