// The sweeps: in both modes and on each kind of record a machine may hold, a clean run through the policy
// object lists the calls it makes through the platform and into the agent's libraries, and then each of
// those calls in turn fails; close arrives while it runs (the call returns at once, or outlasts close's
// bound); and, at each write of the record, the process is killed and the agent restarted. After every
// point:
//   - no crash and no hang, and at most one notification;
//   - a RegInfo document only after a request that succeeded, and only the one the answer makes;
//   - the record holds no value of neither identity and never mixes keys of the holder it had and the one
//     registered now (the keys of the old registration are kept or removed, the new one's added);
//     one [SYSTEM] section of known keys at most, the file's other sections as they were;
//   - after close gave up, nothing more of the worker reaches the bus, the platform or a library;
//   - clean runs afterwards, each as after an agent restart (new objects and libraries, only the record
//     carried over), end with the current holder registered under the current policy (an unchanged
//     record may also stay as it was).
// The points come from the clean run, so a call the code starts to make is swept without a list to edit.
// That holds only while the points are all the calls: every call of a clean run that arrives at the fake
// must have passed the swept platform's hooks, and every function the platform's interface declares is
// either a point of some clean run or named below with why the cycle does not make it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>

#include "tests/native/support/killed_run.h"
#include "tests/native/support/scoped_time_zone.h"
#include "tests/native/support/sweep_world.h"

namespace orvel {
namespace {

using testing::AtCall;
using testing::CallKind;
using testing::FakePlatform;
using testing::SweepWorld;
using Record = std::optional<FakePlatform::ProfileFile>;
using Keys = std::map<std::u16string, std::u16string>;

constexpr int64_t kNow = 1709806741;  // 2024-03-07 10:19:01 UTC
constexpr char16_t kNowStamp[] = u"2024-03-07 10:19:01";
constexpr char16_t kEarlierToday[] = u"2024-03-07 08:00:00";
constexpr char16_t kThreeWeeksAgo[] = u"2024-02-15 08:00:00";  // the policy keeps a record two weeks
constexpr char16_t kSection[] = u"SYSTEM";
constexpr char16_t kPolicyCrc[] = u"C1";
constexpr char16_t kEarlierPolicyCrc[] = u"C0";
// Clean runs a record needs at most to settle: an expired one is cleared by one run, registered by the
// next, and left alone by the third.
constexpr int kSettlingRuns = 4;
constexpr size_t kProblemsShown = 40;

enum class Mode { kEmployeeNumber, kDomainAccount };
enum class RecordState { kFirst, kAnotherHolder, kPolicyChanged, kExpired, kUnchanged };

struct Scenario {
  Mode mode;
  RecordState state;
};

std::string NameOf(const Scenario& scenario) {
  static const char* const kStates[] = {"First", "AnotherHolder", "PolicyChanged", "Expired", "Unchanged"};
  return std::string(scenario.mode == Mode::kEmployeeNumber ? "EmployeeNumber" : "DomainAccount") +
         kStates[static_cast<int>(scenario.state)];
}

std::u16string HolderKey(Mode mode) {
  return mode == Mode::kEmployeeNumber ? u"usercode" : u"name";
}
std::u16string Holder(Mode mode) {
  return mode == Mode::kEmployeeNumber ? u"E1001" : u"Alice";
}

const char kEmployeeAnswer[] = "{\"user\":{\"name\":\"\xE5\xBC\xA0\xE4\xB8\x89\",\"tel\":\"021-555\"}}";
const char kAccountAnswer[] =
    "{\"user\":[{\"name\":\"Old\",\"tel\":\"1\"},{\"name\":\"Alice L\",\"tel\":\"2\"}]}";

std::string Document(const std::string& name, const std::string& tel) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><RegInfo><Item title=\"" + std::string(u8"姓名") +
         "\" key=\"holderName\" value=\"" + name + "\"/><Item title=\"" + std::string(u8"联系电话") +
         "\" key=\"tel\" value=\"" + tel + "\"/></RegInfo>";
}

// The one document the server's answer makes, for the name and telephone items.
std::string ExpectedDocument(Mode mode) {
  return mode == Mode::kEmployeeNumber ? Document("\xE5\xBC\xA0\xE4\xB8\x89", "021-555")
                                       : Document("Alice L", "2");
}

testing::SweepAgentSetup AgentOf(Mode mode) {
  return {"E1001", u"Alice", mode == Mode::kEmployeeNumber ? kEmployeeAnswer : kAccountAnswer};
}

sim::MessageScript Execute(Mode mode) {
  return sim::MessageBuilder::Execute()
      .Attribute(u"plcId", u"P-1")
      .Attribute(u"plcCRC", kPolicyCrc)
      .Attribute(u"state", u"enabled")
      .Parameter(u"cycleTime",
                 u"2")  // close during the first wait step ends the worker before a second cycle
      .Parameter(u"forcetime", u"2")
      .Parameter(u"registtype", mode == Mode::kEmployeeNumber ? u"0" : u"1")
      .Parameter(u"name", u"1")
      .Parameter(u"tel", u"1")
      .Script();
}

// The [SYSTEM] keys the machine starts with; none for the first policy.
Keys StartingKeys(const Scenario& scenario) {
  const std::u16string key = HolderKey(scenario.mode);
  switch (scenario.state) {
    case RecordState::kFirst:
      return {};
    case RecordState::kAnotherHolder:
      return {{u"crc", kPolicyCrc},
              {key, scenario.mode == Mode::kEmployeeNumber ? u"E0999" : u"Bob"},
              {u"time", kEarlierToday}};
    case RecordState::kPolicyChanged:
      return {{u"crc", kEarlierPolicyCrc}, {key, Holder(scenario.mode)}, {u"time", kEarlierToday}};
    case RecordState::kExpired:
      return {{u"crc", kPolicyCrc}, {key, Holder(scenario.mode)}, {u"time", kThreeWeeksAgo}};
    case RecordState::kUnchanged:
      return {{u"crc", kPolicyCrc}, {key, Holder(scenario.mode)}, {u"time", kEarlierToday}};
  }
  return {};
}

Record StartingRecord(const Scenario& scenario) {
  const Keys keys = StartingKeys(scenario);
  if (keys.empty())
    return std::nullopt;
  // Keys in the order the plug-in writes them.
  FakePlatform::Section section;
  for (const char16_t* key : {u"crc", u"usercode", u"name", u"time"}) {
    const auto found = keys.find(key);
    if (found != keys.end())
      section.emplace_back(found->first, found->second);
  }
  return FakePlatform::ProfileFile{{kSection, section}};
}

// The current holder registered now under the current policy.
Keys Registered(Mode mode) {
  return {{u"crc", kPolicyCrc}, {HolderKey(mode), Holder(mode)}, {u"time", kNowStamp}};
}

std::string Narrow(const std::u16string& text) {
  std::string narrow;
  for (char16_t c : text)
    narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

std::string Shown(const Keys& keys) {
  std::string shown = "{";
  for (const auto& [key, value] : keys)
    shown += (shown.size() > 1 ? ", " : "") + Narrow(key) + "=" + Narrow(value);
  return shown + "}";
}

std::string Shown(const Record& record) {
  if (!record)
    return "no file";
  std::string shown;
  for (const auto& [name, keys] : *record) {
    shown += "[" + Narrow(name) + "]";
    for (const auto& [key, value] : keys)
      shown += " " + Narrow(key) + "=" + Narrow(value);
    shown += " ";
  }
  return shown;
}

// The [SYSTEM] keys of a record, without those of empty text: the profile functions read such a key as a
// missing one. Problems with the record's structure go to `problems`.
Keys SystemKeys(const Record& record, std::vector<std::string>& problems) {
  Keys keys;
  if (!record)
    return keys;
  static const std::set<std::u16string> kKnown = {u"crc", u"usercode", u"name", u"time"};
  int sections = 0;
  for (const auto& [name, entries] : *record) {
    if (name != kSection)
      continue;
    if (++sections == 2)
      problems.push_back("the record has [SYSTEM] twice: " + Shown(record));
    std::set<std::u16string> seen;
    for (const auto& [key, value] : entries) {
      if (kKnown.count(key) == 0)
        problems.push_back("the record has a key of its own, " + Narrow(key));
      if (!seen.insert(key).second)
        problems.push_back("the record has " + Narrow(key) + " twice");
      if (!value.empty())
        keys[key] = value;
    }
  }
  return keys;
}

// The record after a run that started on `before`, against the registration `now` it may be making.
void CheckRecord(const Record& before,
                 const Record& after,
                 const Keys& now,
                 std::vector<std::string>& problems) {
  std::vector<std::string> ignored;
  const Keys old = SystemKeys(before, ignored);
  const Keys kept = SystemKeys(after, problems);
  const auto others = [](const Record& record) {
    FakePlatform::ProfileFile rest;
    if (record) {
      for (const auto& section : *record) {
        if (section.first != kSection)
          rest.push_back(section);
      }
    }
    return rest;
  };
  if (others(before) != others(after))
    problems.push_back("the record's other sections changed: " + Shown(after));

  bool fromOld = false;
  bool fromNew = false;
  for (const auto& [key, value] : kept) {
    const auto o = old.find(key);
    const auto n = now.find(key);
    const bool isOld = o != old.end() && o->second == value;
    const bool isNew = n != now.end() && n->second == value;
    if (!isOld && !isNew)
      problems.push_back("the record's " + Narrow(key) +
                         " is neither the old nor the new one: " + Shown(kept));
    fromOld = fromOld || (isOld && !isNew);
    fromNew = fromNew || (isNew && !isOld);
  }
  if (fromOld && fromNew)
    problems.push_back("the record mixes the old registration " + Shown(old) + " with the new " + Shown(now) +
                       ": " + Shown(kept));
}

// The interface's function a recorded call belongs to: "ReadProfileString(crc)" is ReadProfileString's.
std::string FunctionOf(const std::string& call) {
  return call.substr(0, call.find('('));
}

// The calls of a run that arrived at the fake without passing the hooks: for each function, the calls that
// arrived against those the plan was shown.
std::vector<std::string> CallsPastTheHooks(SweepWorld& world) {
  std::map<std::string, int> shown;
  for (const testing::RecordedCall& call : world.plan.Calls())
    ++shown[FunctionOf(call.name)];
  std::vector<std::string> problems;
  for (const auto& [function, arrived] : world.reached.Reached()) {
    if (shown[function] != arrived)
      problems.push_back(function + ": " + std::to_string(arrived) + " calls arrived, " +
                         std::to_string(shown[function]) + " passed the hooks");
  }
  return problems;
}

// Every function that platform/platform.h declares, by name (the handed-out objects' among them).
std::set<std::string> InterfaceFunctions() {
  std::ifstream header(ORVEL_PLATFORM_INTERFACE_HEADER);
  const std::string text((std::istreambuf_iterator<char>(header)), std::istreambuf_iterator<char>());
  std::set<std::string> functions;
  static const std::regex kDeclaration(R"(virtual\s+[^;{}()~]*?\b(\w+)\s*\()");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kDeclaration); it != std::sregex_iterator();
       ++it)
    functions.insert((*it)[1].str());
  return functions;
}

// The host's and the libraries' side of a run.
void CheckRun(const Scenario& scenario, SweepWorld& world, std::vector<std::string>& problems) {
  const size_t notifications = world.bus.Notifications().size();
  if (notifications > 1)
    problems.push_back(std::to_string(notifications) + " notifications");
  const std::vector<std::string>& documents = world.agent.documents;
  if (!documents.empty() && world.agent.requestsAnswered == 0)
    problems.push_back("a RegInfo document after a failed request");
  for (const std::string& document : documents) {
    if (document != ExpectedDocument(scenario.mode))
      problems.push_back("a RegInfo document that is not the answer's: " + document);
  }
  if (documents.size() > 1)
    problems.push_back(std::to_string(documents.size()) + " RegInfo documents");
}

class FaultSweep : public ::testing::TestWithParam<Scenario> {
 protected:
  const Scenario& scenario() const { return GetParam(); }

  std::unique_ptr<SweepWorld> NewWorld(const Record& record) const {
    auto world = std::make_unique<SweepWorld>(AgentOf(scenario().mode), record);
    world->fake.fixedNow = kNow;
    return world;
  }

  // A run through the policy object on `record`, with `arrange` done to the plan first. A world whose
  // worker hung is kept alive for good: the worker may still use it.
  std::unique_ptr<SweepWorld> Run(const Record& record,
                                  const std::function<void(testing::CallPlan&)>& arrange,
                                  bool closeArranged,
                                  testing::ObjectRun& run) {
    std::unique_ptr<SweepWorld> world = NewWorld(record);
    arrange(world->plan);
    run = world->RunThroughObject(Execute(scenario().mode), closeArranged);
    return world;
  }

  // Clean runs from `record`, each as after an agent restart, until one changes nothing. Their problems,
  // or the record they settle on when it is not the right one.
  std::vector<std::string> Settle(const Record& record) {
    const std::string key = Shown(record);
    const auto known = settled_.find(key);
    if (known != settled_.end())
      return known->second;
    std::vector<std::string> problems;
    Record current = record;
    bool settled = false;
    for (int i = 1; i <= kSettlingRuns && !settled && problems.empty(); ++i) {
      testing::ObjectRun run;
      std::unique_ptr<SweepWorld> world = Run(
          current, [](testing::CallPlan&) {}, false, run);
      if (run.hung) {
        problems.push_back("clean run " + std::to_string(i) + " hung");
        (void)world.release();  // the hung worker may still use it
        break;
      }
      std::vector<std::string> found;
      CheckRun(scenario(), *world, found);
      const Record after = world->Record();
      CheckRecord(current, after, Registered(scenario().mode), found);
      for (const std::string& problem : found)
        problems.push_back("clean run " + std::to_string(i) + ": " + problem);
      settled = after == current && world->agent.requests.empty();
      current = after;
    }
    std::vector<std::string> ignored;
    const Keys final = SystemKeys(current, ignored);
    const bool right = final == Registered(scenario().mode) ||
                       (scenario().state == RecordState::kUnchanged && final == StartingKeys(scenario()));
    if (problems.empty() && !settled)
      problems.push_back("clean runs keep changing the record: " + Shown(current));
    else if (problems.empty() && !right)
      problems.push_back("clean runs afterwards settle on " + Shown(final) + ", not on " +
                         Shown(Registered(scenario().mode)));
    settled_[key] = problems;
    return problems;
  }

  // The calls of a clean run through the policy object, after checking that the run does what the
  // machine's record calls for.
  std::vector<testing::RecordedCall> CleanCalls() {
    testing::ObjectRun run;
    std::unique_ptr<SweepWorld> world = Run(
        StartingRecord(scenario()), [](testing::CallPlan&) {}, false, run);
    EXPECT_FALSE(run.hung);
    EXPECT_FALSE(run.closeGaveUp);
    const bool registers =
        scenario().state != RecordState::kExpired && scenario().state != RecordState::kUnchanged;
    EXPECT_EQ(world->agent.documents, registers ? std::vector<std::string>{ExpectedDocument(scenario().mode)}
                                                : std::vector<std::string>{});
    EXPECT_EQ(world->bus.Notifications().size(), registers ? 1u : 0u);
    std::vector<std::string> ignored;
    const Keys after = SystemKeys(world->Record(), ignored);
    if (registers)
      EXPECT_EQ(Shown(after), Shown(Registered(scenario().mode)));
    else if (scenario().state == RecordState::kExpired)
      EXPECT_EQ(Shown(after), Shown(Keys{})) << "an expired record is cleared; the next run registers";
    else
      EXPECT_EQ(Shown(after), Shown(StartingKeys(scenario())));
    EXPECT_TRUE(Settle(StartingRecord(scenario())).empty());
    const std::vector<testing::RecordedCall> calls = world->plan.Calls();
    EXPECT_GE(calls.size(), 10u) << "the recording sees the run's calls";
    for (const std::string& problem : CallsPastTheHooks(*world))
      ADD_FAILURE() << "not swept, it bypasses the hooks: " << problem;
    return calls;
  }

  // Collects the problems of one point.
  void Note(size_t index,
            const std::string& call,
            const std::string& what,
            const std::vector<std::string>& found) {
    ++points_;
    for (const std::string& problem : found)
      problems_.push_back("#" + std::to_string(index) + " " + call + " " + what + ": " + problem);
  }

  void Report(const char* sweep) {
    std::cout << "[ sweep    ] " << NameOf(scenario()) << " " << sweep << ": " << points_ << " points, "
              << problems_.size() << " problems\n";
    RecordProperty("points", static_cast<int>(points_));
    for (size_t i = 0; i < problems_.size() && i < kProblemsShown; ++i)
      ADD_FAILURE() << NameOf(scenario()) << " " << problems_[i];
    EXPECT_TRUE(problems_.empty()) << problems_.size() << " problems in all";
  }

  size_t points_ = 0;
  std::vector<std::string> problems_;

 private:
  testing::ScopedTimeZone utc_{"UTC0"};
  std::map<std::string, std::vector<std::string>> settled_;
};

// The record rule the sweeps apply, on records a run may leave behind: a registration's own steps pass,
// every kind of damage is named.
TEST(FaultSweepRecordRule, PassesTheStepsOfARegistrationAndNamesEachDamage) {
  const FakePlatform::Section old = {{u"crc", kPolicyCrc}, {u"usercode", u"E0999"}, {u"time", kEarlierToday}};
  const Keys now = Registered(Mode::kEmployeeNumber);
  const auto file = [](FakePlatform::ProfileFile sections) { return Record(std::move(sections)); };
  struct Case {
    const char* what;
    Record after;
    const char* problem;  // a part of a problem named; null for none
  };
  const Case cases[] = {
      {"untouched", file({{kSection, old}}), nullptr},
      {"cleared", std::nullopt, nullptr},
      {"the old holder's time removed first", file({{kSection, {old[0], old[1]}}}), nullptr},
      {"the new holder without a time yet", file({{kSection, {old[0], {u"usercode", u"E1001"}}}}), nullptr},
      {"wholly the new registration",
       file({{kSection, {{u"crc", kPolicyCrc}, {u"time", kNowStamp}, {u"usercode", u"E1001"}}}}), nullptr},
      {"a time of empty text, read as none", file({{kSection, {old[0], old[1], {u"time", u""}}}}), nullptr},
      {"the new holder under the old time", file({{kSection, {old[0], {u"usercode", u"E1001"}, old[2]}}}),
       "mixes"},
      {"a value of neither", file({{kSection, {old[0], old[1], {u"time", u"1969-12-31 23:59:59"}}}}),
       "neither"},
      {"[SYSTEM] twice", file({{kSection, old}, {kSection, old}}), "twice"},
      {"a key of its own", file({{kSection, {old[0], old[1], old[2], {u"holder", u"x"}}}}), "of its own"},
      {"another section lost", file({{kSection, old}}), "other sections"},
  };
  for (const Case& c : cases) {
    Record before = file({{kSection, old}});
    if (std::string(c.what) == "another section lost")
      before->push_back({u"OTHER", {{u"kept", u"1"}}});
    std::vector<std::string> problems;
    CheckRecord(before, c.after, now, problems);
    if (c.problem == nullptr) {
      EXPECT_TRUE(problems.empty()) << c.what << ": " << (problems.empty() ? "" : problems[0]);
    } else {
      EXPECT_TRUE(std::any_of(problems.begin(), problems.end(),
                              [&](const std::string& p) { return p.find(c.problem) != std::string::npos; }))
          << c.what << ": " << problems.size() << " problems";
    }
  }
}

// The calls of the platform's interface that no clean run makes, and why; every other one must be a
// point of some clean run, so a call that is neither is a call the sweeps silently leave out.
const std::map<std::string, const char*> kNotMadeByTheCycle = {
    {"ErrorMessage", "asked only to describe a failure, which a clean run has none of"},
    {"DebugOutput", "written only after a request the library failed, which a clean run has none of"},
    {"WaitForExit", "close's wait for the worker, which the sweeps time on the plan's clock"},
    {"IsCurrent",
     "close's question whether it runs on the worker itself, part of the close the sweeps bring"},
    {"Signal", "close's wake-up of the worker, part of the close the sweeps bring"},
    {"WaitFor", "the worker's wait between cycles: it ends the run that the sweeps look at"},
};

TEST(FaultSweepPoints, EveryCallOfTheInterfaceIsAPointOrSaysWhyNot) {
  testing::ScopedTimeZone utc("UTC0");
  std::set<std::string> points;
  for (const Mode mode : {Mode::kEmployeeNumber, Mode::kDomainAccount}) {
    for (const RecordState state :
         {RecordState::kFirst, RecordState::kAnotherHolder, RecordState::kPolicyChanged,
          RecordState::kExpired, RecordState::kUnchanged}) {
      const Scenario scenario{mode, state};
      SCOPED_TRACE(NameOf(scenario));
      // Through the object, as the fail and close sweeps run; and one cycle alone, as the kill sweep does.
      for (const bool throughObject : {true, false}) {
        SweepWorld world(AgentOf(mode), StartingRecord(scenario));
        world.fake.fixedNow = kNow;
        if (throughObject)
          ASSERT_FALSE(world.RunThroughObject(Execute(mode), false).hung);
        else
          world.RunCycle(testing::SettingsOf(Execute(mode)));
        for (const std::string& problem : CallsPastTheHooks(world))
          ADD_FAILURE() << (throughObject ? "through the object, " : "one cycle, ") << problem;
        for (const testing::RecordedCall& call : world.plan.Calls())
          points.insert(FunctionOf(call.name));
      }
    }
  }
  const std::set<std::string> declared = InterfaceFunctions();
  ASSERT_TRUE(declared.count("ReadProfileString") == 1 && declared.count("FindExport") == 1)
      << "the interface's header was not read: " << declared.size() << " functions";
  for (const std::string& function : declared) {
    const bool listed = kNotMadeByTheCycle.count(function) == 1;
    if (points.count(function) == 0 && !listed)
      ADD_FAILURE() << function
                    << " is no point of any clean run and not listed as one the cycle does not make";
    if (points.count(function) == 1 && listed)
      ADD_FAILURE() << function << " is listed as one the cycle does not make, but clean runs make it";
  }
  for (const auto& [function, why] : kNotMadeByTheCycle)
    EXPECT_EQ(declared.count(function), 1u) << function << " is listed (" << why << ") but not declared";
}

TEST_P(FaultSweep, EveryCallFailsInTurn) {
  const std::vector<testing::RecordedCall> calls = CleanCalls();
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].kind == CallKind::kInfallible)
      continue;
    testing::ObjectRun run;
    const Record before = StartingRecord(scenario());
    std::unique_ptr<SweepWorld> world = Run(
        before, [i](testing::CallPlan& plan) { plan.Arrange(i, AtCall::kFail); }, false, run);
    std::vector<std::string> found;
    if (run.hung) {
      Note(i, calls[i].name, "fails", {"the run hung"});
      (void)world.release();  // the hung worker may still use it
      break;
    }
    if (!world->plan.ArrangedCallReached() || world->plan.Calls()[i].name != calls[i].name)
      found.push_back("the run did not come to the call as the clean run did");
    CheckRun(scenario(), *world, found);
    const Record after = world->Record();
    CheckRecord(before, after, Registered(scenario().mode), found);
    for (const std::string& problem : Settle(after))
      found.push_back(problem);
    Note(i, calls[i].name, "fails", found);
  }
  Report("fail in turn");
}

TEST_P(FaultSweep, CloseArrivesAtEveryCall) {
  const std::vector<testing::RecordedCall> calls = CleanCalls();
  for (size_t i = 0; i < calls.size(); ++i) {
    if (!calls[i].onWorker)
      continue;  // the host's own calls in execute: close waits for execute to end
    for (const AtCall timing : {AtCall::kCloseReturnsAtOnce, AtCall::kCloseOutlastsBound}) {
      const bool outlasts = timing == AtCall::kCloseOutlastsBound;
      const std::string what = outlasts ? "outlasts close's bound" : "returns as close comes";
      testing::ObjectRun run;
      const Record before = StartingRecord(scenario());
      std::unique_ptr<SweepWorld> world = Run(
          before, [i, timing](testing::CallPlan& plan) { plan.Arrange(i, timing); }, true, run);
      std::vector<std::string> found;
      if (run.hung) {
        Note(i, calls[i].name, what, {"the run hung"});
        (void)world.release();  // the hung worker may still use it
        return Report("close at every call");
      }
      if (!run.arrangedCallHeld)
        found.push_back("close did not come while the call ran");
      if (run.closeGaveUp != outlasts)
        found.push_back(outlasts ? "close did not give up" : "close gave up on a worker that ended");
      for (const std::string& call : run.callsAfterGiveUp)
        found.push_back(call + " after close gave up");
      if (run.busCallsAfterGiveUp != 0)
        found.push_back(std::to_string(run.busCallsAfterGiveUp) + " bus calls after close gave up");
      CheckRun(scenario(), *world, found);
      const Record after = world->Record();
      CheckRecord(before, after, Registered(scenario().mode), found);
      for (const std::string& problem : Settle(after))
        found.push_back(problem);
      Note(i, calls[i].name, what, found);
    }
  }
  Report("close at every call");
}

TEST_P(FaultSweep, KillAtEveryRecordWriteThenRestart) {
  const policy::PolicySettings settings = testing::SettingsOf(Execute(scenario().mode));
  const Record before = StartingRecord(scenario());
  std::unique_ptr<SweepWorld> recording = NewWorld(before);
  recording->RunCycle(settings);
  const std::vector<testing::RecordedCall> calls = recording->plan.Calls();
  size_t writes = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].kind != CallKind::kRecordWrite)
      continue;
    ++writes;
    for (const AtCall moment : {AtCall::kKillBefore, AtCall::kKillAfter}) {
      const std::string what = moment == AtCall::kKillBefore ? "kills before it" : "kills after it";
      std::unique_ptr<SweepWorld> world = NewWorld(before);
      world->plan.Arrange(i, moment);
      const testing::KilledRun killed = testing::RunUntilKilled(
          world->plan, [&] { return world->Record(); }, [&] { world->RunCycle(settings); });
      std::vector<std::string> found;
      if (!killed.problem.empty()) {
        Note(i, calls[i].name, what, {killed.problem});
        continue;
      }
      CheckRecord(before, killed.record, Registered(scenario().mode), found);
      for (const std::string& problem : Settle(killed.record))
        found.push_back("after the restart, " + problem);
      Note(i, calls[i].name, what, found);
    }
  }
  EXPECT_GT(writes, 0u) << "every run brings the record in line with the policy";
  Report("kill at every record write");
}

INSTANTIATE_TEST_SUITE_P(Machines,
                         FaultSweep,
                         ::testing::Values(Scenario{Mode::kEmployeeNumber, RecordState::kFirst},
                                           Scenario{Mode::kEmployeeNumber, RecordState::kAnotherHolder},
                                           Scenario{Mode::kEmployeeNumber, RecordState::kPolicyChanged},
                                           Scenario{Mode::kEmployeeNumber, RecordState::kExpired},
                                           Scenario{Mode::kEmployeeNumber, RecordState::kUnchanged},
                                           Scenario{Mode::kDomainAccount, RecordState::kFirst},
                                           Scenario{Mode::kDomainAccount, RecordState::kAnotherHolder},
                                           Scenario{Mode::kDomainAccount, RecordState::kPolicyChanged},
                                           Scenario{Mode::kDomainAccount, RecordState::kExpired},
                                           Scenario{Mode::kDomainAccount, RecordState::kUnchanged}),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return NameOf(info.param); });

}  // namespace
}  // namespace orvel
