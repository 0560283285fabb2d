#include "tools/fleet_sim/fleet_run.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "plugin/domainfun.h"
#include "plugin/policy_task.h"
#include "policy/settings_cell.h"
#include "policy/settings_reader.h"
#include "reregist/cycle.h"
#include "reregist/record_memory.h"
#include "reregist/user_identification.h"
#include "tools/fleet_sim/endpoint_events.h"
#include "tools/fleet_sim/shard_process.h"
#include "tools/fleet_sim/simulated_machine.h"
#include "tools/host_support/scripted_message.h"

namespace orvel::fleet {
namespace {

using Policy = std::shared_ptr<const policy::PolicySettings>;

std::u16string Wide(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

// The policy as the push delivers it, read from an execute message by the plug-in's own reader: enabled,
// every RegInfo item switched on, the given checksum.
Policy PushedPolicy(const FleetOptions& options, const char16_t* checksum) {
  sim::MessageBuilder execute = sim::MessageBuilder::Execute();
  execute.FunctionId(12)
      .Attribute(u"plcId", u"域信息重新注册-总部")
      .Attribute(u"plcCRC", checksum)
      .Attribute(u"state", u"enabled")
      .Node()
      .Parameter(u"cycleTime", Wide(std::to_string(options.cycleMinutes)))
      .Parameter(u"registtype", Wide(options.registType));
  if (!options.forceTime.empty())
    execute.Parameter(u"forcetime", Wide(options.forceTime));
  for (const char16_t* item : {u"org", u"name", u"workid", u"tel", u"mail"})
    execute.Parameter(item, u"1");
  sim::ScriptedMessage message(execute.Script());
  QuietBus bus;
  return std::make_shared<const policy::PolicySettings>(
      policy::ReadPolicyContent(message.AsHostMessage(), policy::PolicySettings{}, bus));
}

// Every policy object reads its settings from its own execute message, so it holds a value of its own.
Policy OwnCopy(const Policy& policy) {
  return std::make_shared<const policy::PolicySettings>(*policy);
}

struct FleetPlan {
  const FleetOptions& options;
  int64_t endMs;
  Policy firstPolicy;
  Policy changedPolicy;
};

// One endpoint's clock and what happens to it from outside, in time order.
class EndpointTimeline {
 public:
  EndpointTimeline(SimulatedMachine& machine, const FleetPlan& plan, std::vector<TimedEvent> events)
      : machine_(machine), plan_(plan), events_(std::move(events)), policy_(plan.firstPolicy) {}

  // The policy the agent holds now: what a new policy object receives.
  const Policy& CurrentPolicy() const { return policy_; }
  // The settings of the policy object whose worker runs now: a changed policy is published into them.
  void Attach(std::shared_ptr<policy::SettingsCell> settings) { settings_ = std::move(settings); }

  // Moves the clock to `atMs` before any policy object exists: user and policy changes take effect,
  // restarts of an agent that has no policy object yet change nothing.
  void SkipTo(int64_t atMs) {
    while (next_ < events_.size() && events_[next_].atMs < atMs)
      Apply(events_[next_++]);
    machine_.SetNowMs(atMs);
  }

  // The worker waits `ms`: the clock moves on, applying the changes met on the way, and stops early at
  // an agent restart or at the span's end, answering true then.
  bool Advance(int64_t ms) {
    const int64_t target = machine_.NowMs() + ms;
    while (next_ < events_.size() && events_[next_].atMs < target) {
      const TimedEvent& event = events_[next_++];
      machine_.SetNowMs(std::max(event.atMs, machine_.NowMs()));
      if (event.kind == TimedEvent::Kind::kAgentRestart)
        return true;
      Apply(event);
    }
    if (target >= plan_.endMs) {
      machine_.SetNowMs(plan_.endMs);
      return true;
    }
    machine_.SetNowMs(target);
    return false;
  }

  // The worker waits `ms` inside a request for the server's answer, on `task`. The changes met on the way
  // apply. An agent restart meanwhile is a close: it requests the stop and waits for the worker at most the
  // close bound; an answer within it lets the worker finish its cycle (it stops at its next stop check), a
  // later one finds the worker given up on, and the next policy object starts when the close gave up. The
  // span's end leaves the request unanswered.
  RequestOutcome Hold(int64_t ms, PolicyTask& task) {
    const int64_t answerMs = machine_.NowMs() + ms;
    while (next_ < events_.size() && events_[next_].atMs < answerMs) {
      const TimedEvent& event = events_[next_++];
      machine_.SetNowMs(std::max(event.atMs, machine_.NowMs()));
      if (event.kind == TimedEvent::Kind::kAgentRestart)
        return Close(answerMs, task);
      Apply(event);
    }
    if (answerMs >= plan_.endMs) {
      machine_.SetNowMs(plan_.endMs);
      task.RequestStop();
      return RequestOutcome::kUnanswered;
    }
    machine_.SetNowMs(answerMs);
    return RequestOutcome::kSucceeded;
  }

 private:
  // A close now, while the worker waits for an answer due at `answerMs`.
  RequestOutcome Close(int64_t answerMs, PolicyTask& task) {
    task.RequestStop();
    const int64_t givenUpMs = machine_.NowMs() + Cdomainfun::kCloseWaitMs;
    const int64_t waitedToMs = std::min({answerMs, givenUpMs, plan_.endMs});
    machine_.SetNowMs(waitedToMs);
    if (waitedToMs == answerMs && answerMs < plan_.endMs)
      return RequestOutcome::kSucceeded;
    if (waitedToMs == plan_.endMs)
      return RequestOutcome::kUnanswered;
    task.Abandon();
    return RequestOutcome::kGivenUp;
  }

  void Apply(const TimedEvent& event) {
    if (event.kind == TimedEvent::Kind::kUserChange) {
      machine_.ChangeUser();
    } else if (event.kind == TimedEvent::Kind::kPolicyChange) {
      // An execute message to the running object: it only refreshes the settings.
      policy_ = plan_.changedPolicy;
      if (settings_)
        settings_->Publish(OwnCopy(policy_));
    }
  }

  SimulatedMachine& machine_;
  const FleetPlan& plan_;
  const std::vector<TimedEvent> events_;
  size_t next_ = 0;
  Policy policy_;
  std::shared_ptr<policy::SettingsCell> settings_;
};

// The worker's stop event: each wait moves the endpoint's clock instead of sleeping. A restart or the
// span's end is the agent closing the policy object: the stop request is set and the wait cut short.
class SimulatedWait final : public platform::StopEvent {
 public:
  SimulatedWait(EndpointTimeline& timeline, PolicyTask& task) : timeline_(timeline), task_(task) {}
  void Signal() override {}
  bool WaitFor(uint32_t timeoutMs) override {
    if (!timeline_.Advance(timeoutMs))
      return false;
    task_.RequestStop();
    return true;
  }

 private:
  EndpointTimeline& timeline_;
  PolicyTask& task_;
};

// The first of the endpoints by index, as many as the share makes (rounded): each endpoint's story is its
// own draw, so these are spread over the fleet's phases like any others.
bool RecordUnwritable(const FleetOptions& options, int64_t endpointIndex) {
  return endpointIndex < std::llround(options.unwritable * static_cast<double>(options.endpoints));
}

void RunEndpoint(const FleetPlan& plan, int64_t endpointIndex, EndpointEvents drawn, LoadTally& tally) {
  SimulatedMachine machine(endpointIndex, plan.options.registType == "0", plan.options.outages, tally);
  if (RecordUnwritable(plan.options, endpointIndex))
    machine.RefuseProfileWrites();
  const MachineScope scope(machine);
  const int64_t serverDelayMs = std::llround(plan.options.serverDelaySeconds * 1000);
  EndpointTimeline timeline(machine, plan, std::move(drawn.events));
  timeline.SkipTo(drawn.firstExecuteMs);

  const CycleFunction cycle = [&tally](const policy::PolicySettings& settings,
                                       reregist::CycleServices& services) {
    ++tally.cycles;
    reregist::RunReRegistCycle(settings, services);
  };
  while (machine.NowMs() < plan.endMs) {
    ++tally.policyObjects;
    // A new agent process loads the user-lookup library anew and keeps no record in memory yet.
    reregist::UserLookupLibrary userLookup;
    reregist::ProcessRecordMemory recordMemory;
    auto settings = std::make_shared<policy::SettingsCell>(OwnCopy(timeline.CurrentPolicy()));
    timeline.Attach(settings);
    PolicyTask task(machine, machine.Bus(), cycle, settings, userLookup, recordMemory);
    task.SetStopEvent(std::make_unique<SimulatedWait>(timeline, task));
    if (serverDelayMs > 0)
      machine.HoldRequestsIn(
          [&timeline, &task, serverDelayMs] { return timeline.Hold(serverDelayMs, task); });
    RunPolicyWorker(task);
    task.WorkerEnded();
    machine.HoldRequestsIn(nullptr);
    timeline.Attach(nullptr);
    if (!task.StopRequested())
      break;  // the worker ended by itself: no cycle time
  }
}

}  // namespace

int64_t SpanMinutes(const FleetOptions& options) {
  return options.days * kMsPerDay / kMsPerMinute;
}

FleetPlan PlanOf(const FleetOptions& options) {
  return FleetPlan{options, options.days * kMsPerDay, PushedPolicy(options, u"5F3A9C21"),
                   PushedPolicy(options, u"7D01B3E4")};
}

LoadTally RunEndpointStory(const FleetOptions& options, const EndpointEvents& story) {
  LoadTally tally(SpanMinutes(options));
  RunEndpoint(PlanOf(options), 0, story, tally);
  return tally;
}

LoadTally RunFleet(const FleetOptions& options) {
  const FleetPlan plan = PlanOf(options);
  const int64_t minutes = SpanMinutes(options);
  const int32_t shares = static_cast<int32_t>(std::min<int64_t>(options.jobs, options.endpoints));

  // Share k runs the endpoints k, k + shares, k + 2 shares, ...: neighbouring endpoints cost alike.
  const auto share = [&plan, minutes, shares](int32_t k) {
    LoadTally tally(minutes);
    for (int64_t i = k; i < plan.options.endpoints; i += shares)
      RunEndpoint(plan, i, DrawEndpointEvents(plan.options, i), tally);
    return tally;
  };
  std::vector<std::unique_ptr<ShardProcess>> children;
  for (int32_t k = 1; k < shares; ++k)
    children.push_back(std::make_unique<ShardProcess>([&share, k] { return share(k); }));
  LoadTally fleet = share(0);
  for (const std::unique_ptr<ShardProcess>& child : children)
    fleet.Add(child->Collect());
  return fleet;
}

}  // namespace orvel::fleet
