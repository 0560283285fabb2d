#include "tests/native/support/sweep_world.h"
#include "tests/native/support/agent_paths.h"

#include "plugin/domainfun.h"
#include "policy/settings_reader.h"
#include "reregist/cycle.h"

namespace orvel::testing {

SweepWorld::SweepWorld(const SweepAgentSetup& setup, const std::optional<FakePlatform::ProfileFile>& record) {
  fake.libraries[kAgentUserLookupLibraryPath] = SweptAgent::UserLookupTable();
  fake.libraries[kAgentRegistLibraryPath] = SweptAgent::RegistrationTable();
  // Process 100 sits in session 1, the fake's default console session, and alone has an owner, the
  // setup's console user.
  fake.processes = std::vector<platform::ProcessEntry>{{4, u"System"}, {100, u"explorer.exe"}};
  fake.processSessions = {{4, 0}, {100, 1}};
  fake.processOwners = {{100, {setup.consoleUser, u"CORP"}}};
  if (record)
    fake.profiles[kSweepRecordFile] = *record;
  agent.employeeNumber = setup.employeeNumber;
  agent.answer = setup.answer;
}

ObjectRun SweepWorld::RunThroughObject(const sim::MessageScript& execute, bool closeArranged) {
  ObjectRun run;
  auto* object = new Cdomainfun(swept, bus, &reregist::RunReRegistCycle, userLookup, recordMemory);
  sim::ScriptedMessage executeMessage(execute);
  object->HandleMessage(executeMessage.AsHostMessage());
  if (closeArranged)
    run.arrangedCallHeld = plan.AwaitHeld();
  else
    run.hung = !plan.AwaitRunOver();

  sim::ScriptedMessage close(sim::MessageBuilder::Close().Script());
  object->HandleMessage(close.AsHostMessage());
  run.closeGaveUp = plan.CloseGaveUp();
  // A worker given up on is still held in its call: whatever begins from here on comes after the give-up.
  size_t busCallsAtGiveUp = 0;
  if (run.closeGaveUp) {
    plan.MarkGaveUp();
    busCallsAtGiveUp = bus.CallCount();
  }
  object->Release();
  plan.ReleaseHeld();
  if (!plan.AwaitWorkerEnded())
    run.hung = true;
  if (run.closeGaveUp) {
    run.callsAfterGiveUp = plan.CallsAfterGiveUp();
    run.busCallsAfterGiveUp = bus.CallCount() - busCallsAtGiveUp;
  }
  return run;
}

void SweepWorld::RunCycle(const policy::PolicySettings& settings) {
  reregist::CycleState state(userLookup, recordMemory);
  reregist::CycleServices services{swept, bus, state};
  reregist::RunReRegistCycle(settings, services);
}

// Takes the fake's lock, which is not recursive, so the caller must not hold it.
std::optional<FakePlatform::ProfileFile> SweepWorld::Record() {
  auto lock = fake.Lock();
  const auto found = fake.profiles.find(kSweepRecordFile);
  if (found == fake.profiles.end())
    return std::nullopt;
  return found->second;
}

policy::PolicySettings SettingsOf(const sim::MessageScript& execute) {
  sim::ScriptedMessage message(execute);
  CaptureBus bus;
  return policy::ReadPolicyContent(message.AsHostMessage(), policy::PolicySettings{}, bus);
}

}  // namespace orvel::testing
