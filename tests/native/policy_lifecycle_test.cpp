// The policy object's messages and its worker, on the fake platform with a clock the test steps.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <stdexcept>

#include "plugin/domainfun.h"
#include "plugin/wait_step.h"
#include "tests/native/support/capture_bus.h"
#include "tests/native/support/catalogue_text.h"
#include "tests/native/support/fake_platform.h"
#include "tests/native/support/policy_worker_harness.h"
#include "tools/host_support/scripted_message.h"

namespace orvel {
namespace {

using testing::Lead;
namespace catalogue = log_lines;

using sim::MessageBuilder;
using sim::ScriptedMessage;
using State = Cdomainfun::WorkerState;
using testing::Eventually;

// Sends scripted open, execute and close messages to a policy object and watches the worker thread
// that an execute starts. The worker runs a cycle, then waits in steps until the cycle time is
// reached; here each step is held by a gated clock that the test lets pass. Because cycles run on
// another thread, a test waits with AwaitEntered or AwaitRuns before it reads what the recorder
// saw. The worker's state tells an empty place (kIdle) from a worker that has returned but not
// been closed (kEnded). The last two tests use real waits to time how fast a stop takes effect.
const std::u16string kOpenLine = catalogue::kOpened.format();
const std::u16string kCloseLine = catalogue::kClosed.format();
const std::u16string kExecuteLine = catalogue::kExecuting.format();

// The cycle time is passed as text, so tests can also send blanks, letters and negative numbers.
MessageBuilder ExecuteWithCycle(std::u16string cycleTime, std::u16string policyId = u"P-1") {
  return MessageBuilder::Execute()
      .Attribute(u"plcId", std::move(policyId))
      .Attribute(u"state", u"enabled")
      .Parameter(u"cycleTime", std::move(cycleTime));
}

// The object is reference counted, so it is held as a raw pointer and given up with Release in
// TearDown, while the platform, bus and clock it was built on still exist.
class PolicyLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook must be in place before an execute starts a worker, or its first wait would miss
    // the clock.
    platform.onStopWait = clock.Hook();
    object = new Cdomainfun(platform, bus, cycle.Function());
  }
  void TearDown() override {
    // Opening the clock first frees a worker held in a step; otherwise Release would have to stop
    // one that cannot move.
    clock.Open();
    object->Release();
  }

  // The scripted message is gone when this returns, so nothing may read from it after
  // HandleMessage.
  int32_t Send(const MessageBuilder& builder) {
    ScriptedMessage message(builder.Script());
    return object->HandleMessage(message.AsHostMessage());
  }
  void Close() {
    // Close waits for the worker to end, so a worker held at the gate must be let go before the
    // message is sent.
    clock.Open();
    Send(MessageBuilder::Close());
  }
  bool EndsByItself() {
    return Eventually([&] { return object->CurrentWorkerState() == State::kEnded; });
  }

  testing::FakePlatform platform;
  testing::CaptureBus bus;
  testing::GatedClock clock;
  // Declared after the clock because it takes its address and reads the step count from it.
  testing::CycleRecorder cycle{&clock};
  Cdomainfun* object = nullptr;
};

TEST_F(PolicyLifecycle, ExecuteRunsOneCycleAtOnceThenWaitsItsMinutes) {
  EXPECT_EQ(object->CurrentWorkerState(), State::kIdle);
  EXPECT_EQ(Send(ExecuteWithCycle(u"60")), 0);
  EXPECT_EQ(object->GetObjectId(), 0x201C501);
  EXPECT_EQ(object->GetPluginId(), 0x201C501);

  // The worker enters a step only after its cycle, so once step 1 is entered the first run is
  // fully recorded.
  ASSERT_TRUE(clock.AwaitEntered(1));
  ASSERT_EQ(cycle.Runs().size(), 1u);
  EXPECT_EQ(cycle.Runs()[0].stepsBefore, 0) << "the first cycle runs before any wait";
  EXPECT_EQ(cycle.Runs()[0].settings.policyId, u"P-1");
  EXPECT_EQ(object->CurrentWorkerState(), State::kRunning);

  // Ends steps 1 to 59 and leaves the worker in step 60. One more pass completes the sixty, the
  // second cycle runs with stepsBefore 60, and the worker enters step 61.
  clock.Pass(59);
  ASSERT_TRUE(clock.AwaitEntered(60));
  EXPECT_EQ(cycle.Runs().size(), 1u) << "sixty steps pass before the next cycle";
  clock.Pass(1);
  ASSERT_TRUE(cycle.AwaitRuns(2));
  ASSERT_TRUE(clock.AwaitEntered(61));
  EXPECT_EQ(cycle.Runs()[1].stepsBefore, 60);
  for (uint32_t timeout : clock.Timeouts())
    EXPECT_EQ(timeout, kWaitStepMs);

  // Two cycles have run, yet there are two lines, both from the execute message. The message set
  // no function id, so the identity line ends in 0l.
  const auto lines = bus.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, kExecuteLine);
  EXPECT_EQ(lines[0].level, kLifecycleLevel);
  EXPECT_EQ(lines[0].file, ".\\domainfun.cpp");
  EXPECT_EQ(lines[1].text, u"域信息重新注册策略-plcId-P-1-funid-0l");

  Close();
  EXPECT_EQ(object->CurrentWorkerState(), State::kIdle);
  EXPECT_EQ(bus.Texts().back(), kCloseLine);
  EXPECT_EQ(bus.Lines().back().level, kLifecycleLevel);
}

TEST_F(PolicyLifecycle, ASecondExecuteRefreshesTheSettingsAndAShorterCycleEndsTheWaitEarly) {
  Send(ExecuteWithCycle(u"60"));
  ASSERT_TRUE(clock.AwaitEntered(1));
  clock.Pass(9);
  ASSERT_TRUE(clock.AwaitEntered(10));

  // Sent while the worker is held in step 10, so the new cycle time is looked at only when that
  // step ends.
  Send(ExecuteWithCycle(u"3", u"P-2"));
  EXPECT_EQ(cycle.Runs().size(), 1u) << "no second worker ran a cycle of its own";
  clock.Pass(1);  // step 10 ends; 10 steps already exceed the new cycle time of 3
  ASSERT_TRUE(cycle.AwaitRuns(2));
  ASSERT_TRUE(clock.AwaitEntered(11));
  // The count restarts with each cycle: steps 11, 12 and 13 make up the new three, so the third
  // run has stepsBefore 13.
  clock.Pass(3);
  ASSERT_TRUE(cycle.AwaitRuns(3));

  const auto runs = cycle.Runs();
  EXPECT_EQ(runs[1].stepsBefore, 10);
  EXPECT_EQ(runs[1].settings.policyId, u"P-2");
  EXPECT_EQ(runs[1].settings.cycleTime, u"3");
  EXPECT_EQ(runs[2].stepsBefore, 13);
  EXPECT_EQ(runs[0].thread, runs[2].thread) << "one worker ran every cycle";
  EXPECT_EQ(object->GetPolicyIdText(), std::u16string(u"P-2"));
  Close();
}

TEST_F(PolicyLifecycle, ZeroEndsTheWorkerAfterTheCurrentStepAndOnlyCloseMakesRoomForANewOne) {
  Send(ExecuteWithCycle(u"60"));
  // Passes can be given before the steps are entered. These four end steps 1 to 4, and the worker
  // then holds in step 5.
  clock.Pass(4);
  ASSERT_TRUE(clock.AwaitEntered(5));
  Send(ExecuteWithCycle(u"0"));
  EXPECT_EQ(object->CurrentWorkerState(), State::kRunning) << "it is still in its step";
  // Step 5 ends, the worker finds a cycle time of 0 and returns without another cycle, so both
  // counts stay where they were.
  clock.Pass(1);
  ASSERT_TRUE(EndsByItself());
  EXPECT_EQ(cycle.Runs().size(), 1u);
  EXPECT_EQ(clock.Entered(), 5);

  // An execute starts a worker only when the place is empty, and the ended one holds it until a
  // close.
  Send(ExecuteWithCycle(u"60"));
  EXPECT_EQ(object->CurrentWorkerState(), State::kEnded) << "an ended worker still fills the place";
  EXPECT_EQ(cycle.Runs().size(), 1u);

  Close();
  EXPECT_EQ(object->CurrentWorkerState(), State::kIdle);
  // The stop request stays set: the new worker runs one cycle and ends at its first stop check.
  Send(ExecuteWithCycle(u"60"));
  ASSERT_TRUE(cycle.AwaitRuns(2));
  ASSERT_TRUE(EndsByItself());
  EXPECT_EQ(cycle.Runs().size(), 2u);
  EXPECT_EQ(clock.Entered(), 5) << "it ended before waiting";
}

// The number is read from leading digits after optional blanks, so "2abc" gives 2. Text without
// digits, zero and negative numbers leave no cycle to run.
TEST_F(PolicyLifecycle, ReadsTheCycleTimeAsAWholeNumber) {
  struct Case {
    const char* what;
    MessageBuilder message;
    int steps;  // 0: the worker ends at once without a cycle
  };
  const std::vector<Case> cases = {
      {"digits then letters", ExecuteWithCycle(u"2abc"), 2},
      {"leading blanks", ExecuteWithCycle(u"  3"), 3},
      {"no digits", ExecuteWithCycle(u"abc"), 0},
      {"zero", ExecuteWithCycle(u"0"), 0},
      {"negative", ExecuteWithCycle(u"-5"), 0},
      {"no parameter node", MessageBuilder::Execute().Attribute(u"plcId", u"P"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own object, because an ended worker keeps its place and a close leaves
    // the stop request set; either would spoil the next case.
    testing::FakePlatform casePlatform;
    testing::CaptureBus caseBus;
    testing::GatedClock caseClock;
    testing::CycleRecorder caseCycle(&caseClock);
    casePlatform.onStopWait = caseClock.Hook();
    auto* policy = new Cdomainfun(casePlatform, caseBus, caseCycle.Function());
    ScriptedMessage message(c.message.Script());
    policy->HandleMessage(message.AsHostMessage());
    if (c.steps == 0) {
      // The worker is still started and then returns, so the state is kEnded and not kIdle.
      EXPECT_TRUE(Eventually([&] { return policy->CurrentWorkerState() == State::kEnded; }));
      EXPECT_EQ(caseCycle.Runs().size(), 0u);
    } else {
      // For "2abc" the two passes end steps 1 and 2, so the second run must report stepsBefore 2.
      caseClock.Pass(c.steps);
      ASSERT_TRUE(caseCycle.AwaitRuns(2));
      EXPECT_EQ(caseCycle.Runs()[1].stepsBefore, c.steps);
    }
    caseClock.Open();
    policy->Release();
  }
}

TEST_F(PolicyLifecycle, OpenAndCloseWithoutAWorkerOnlyWriteTheirLines) {
  EXPECT_EQ(Send(MessageBuilder::Open()), 0);
  EXPECT_EQ(Send(MessageBuilder::Close()), 0);
  EXPECT_EQ(object->CurrentWorkerState(), State::kIdle);
  EXPECT_EQ(bus.Texts(), (std::vector<std::u16string>{kOpenLine, kCloseLine}));
  // Only an execute gives the object its id; open and close leave it at -1.
  EXPECT_EQ(object->GetObjectId(), -1);

  // The close still set the stop request: a worker started now runs one cycle and ends.
  Send(ExecuteWithCycle(u"60"));
  ASSERT_TRUE(cycle.AwaitRuns(1));
  EXPECT_TRUE(EndsByItself());
  EXPECT_EQ(clock.Entered(), 0);
}

TEST_F(PolicyLifecycle, IgnoresMessagesWithoutAKnownCode) {
  EXPECT_EQ(object->HandleMessage(nullptr), 5);
  EXPECT_EQ(Send(MessageBuilder::WithCode(5)), 0);
  EXPECT_EQ(Send(MessageBuilder::WithoutCode().Attribute(u"plcId", u"P").Parameter(u"cycleTime", u"1")), 0);
  ScriptedMessage noCode(MessageBuilder::WithoutCode().Script());
  object->HandleMessage(noCode.AsHostMessage());
  // Without a code the object must stop after that one question and read no attribute or
  // parameter.
  EXPECT_EQ(noCode.Calls().size(), 1u) << "only the event code was asked for";
  EXPECT_EQ(bus.CallCount(), 0u);
  EXPECT_EQ(object->CurrentWorkerState(), State::kIdle);
  EXPECT_EQ(object->GetObjectId(), -1);
}

// An exception leaving the cycle is caught in the worker, logged with its text, and the worker
// goes on to its next wait.
TEST_F(PolicyLifecycle, AFailingCycleDoesNotEndTheWorker) {
  cycle.onRun = [](const policy::PolicySettings&, reregist::CycleServices&) {
    throw std::runtime_error("cycle failed");
  };
  Send(ExecuteWithCycle(u"1"));
  ASSERT_TRUE(clock.AwaitEntered(1));
  clock.Pass(1);
  ASSERT_TRUE(cycle.AwaitRuns(2));
  EXPECT_EQ(object->CurrentWorkerState(), State::kRunning);
  // Closing first ends the worker, so runs and lines no longer grow while they are compared. The
  // count is checked against Runs() because the opened clock may let further cycles through.
  Close();
  const std::vector<std::u16string> texts = bus.Texts();
  EXPECT_EQ(static_cast<size_t>(
                std::count(texts.begin(), texts.end(), Lead(catalogue::kContainedFailure) + u"cycle failed")),
            cycle.Runs().size())
      << "each contained failure has a line of its own";
}

// Real waits of a whole minute, cut short by the stop event.
class PolicyLifecycleRealWait : public ::testing::Test {
 protected:
  testing::FakePlatform platform;
  testing::CaptureBus bus;
  // Built without a clock, since the platform has no wait hook here and the steps are real.
  testing::CycleRecorder cycle;
};

TEST_F(PolicyLifecycleRealWait, CloseWhileTheWorkerSleepsReturnsPromptly) {
  auto* object = new Cdomainfun(platform, bus, cycle.Function());
  ScriptedMessage execute(ExecuteWithCycle(u"60").Script());
  object->HandleMessage(execute.AsHostMessage());
  ASSERT_TRUE(cycle.AwaitRuns(1));
  // Nothing signals that a real wait has begun, so a short sleep gives the worker time to reach
  // it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into its first one-minute step

  ScriptedMessage close(MessageBuilder::Close().Script());
  const auto start = std::chrono::steady_clock::now();
  object->HandleMessage(close.AsHostMessage());
  const auto took = std::chrono::steady_clock::now() - start;
  // The limit lies below the 3000 ms after which close gives up, so passing means the stop event
  // woke the worker.
  EXPECT_LT(took, std::chrono::milliseconds(2000));
  EXPECT_EQ(object->CurrentWorkerState(), Cdomainfun::WorkerState::kIdle);
  EXPECT_EQ(bus.Texts().back(), kCloseLine);
  object->Release();
}

TEST_F(PolicyLifecycleRealWait, ReleaseWithoutCloseStopsTheWorkerFirst) {
  // The cycle function captures this pointer, so the weak one expires only when every copy of the
  // function is gone, the worker's included.
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  auto* object = new Cdomainfun(
      platform, bus,
      [alive, recorder = cycle.Function()](const policy::PolicySettings& s,
                                           reregist::CycleServices& services) { recorder(s, services); });
  // Drops the test's own share; otherwise the watch could never expire.
  alive.reset();
  ScriptedMessage execute(ExecuteWithCycle(u"60").Script());
  object->HandleMessage(execute.AsHostMessage());
  ASSERT_TRUE(cycle.AwaitRuns(1));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(object->Release(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  // Polled, because the worker may drop its copy slightly after Release returns.
  EXPECT_TRUE(Eventually([&] { return watch.expired(); })) << "the worker ended and let go of its state";
  EXPECT_EQ(bus.Texts().size(), 2u) << "no close line without a close message";
}

}  // namespace
}  // namespace orvel
