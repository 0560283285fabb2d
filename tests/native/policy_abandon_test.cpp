// A worker stuck in its cycle when the close message comes: close gives up on it after 3000 ms, the
// object can be destroyed at once, and the worker, when its call finally returns, reaches nothing of the
// host's any more.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>

#include "plugin/abandoned_workers.h"
#include "plugin/domainfun.h"
#include "tests/native/support/agent_paths.h"
#include "tests/native/support/capture_bus.h"
#include "tests/native/support/catalogue_text.h"
#include "tests/native/support/fake_platform.h"
#include "tests/native/support/policy_worker_harness.h"
#include "tools/host_support/scripted_message.h"

namespace orvel {
namespace {

namespace catalogue = log_lines;

using sim::MessageBuilder;
using sim::ScriptedMessage;
using testing::Eventually;

const std::u16string kLibraryPath = testing::kAgentRegistLibraryPath;
const std::u16string kRecordPath = testing::kAgentRecordPath;

// What the stuck cycle saw when its call came back.
struct LateCalls {
  int platformCallsBefore = 0;
  int platformCallsAfter = 0;
  size_t busCallsBefore = 0;
  size_t busCallsAfter = 0;
  bool libraryOpened = true;
  bool exportFound = true;
  bool recordWritten = true;
  std::u16string recordRead = u"unset";
  int32_t notifyAnswer = 0;
};

// Blocks the first cycle until the test lets it go (or ten seconds pass), then tries everything a cycle
// might do next. Later cycles only log one line.
class StuckCycle {
 public:
  StuckCycle(testing::FakePlatform& platform, testing::CaptureBus& bus) : platform_(platform), bus_(bus) {}

  CycleFunction Function() {
    return [this](const policy::PolicySettings&, reregist::CycleServices& services) { Run(services); };
  }
  bool AwaitStuck() { return stuck_.Await(); }
  void LetGo() { letGo_.Raise(); }
  bool AwaitDone() { return done_.Await(); }
  LateCalls late;

 private:
  void Run(reregist::CycleServices& services) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (runs_++ > 0) {
        lock.unlock();
        services.bus.Log(ORVEL_HERE, kDetailLevel, u"later cycle");
        return;
      }
    }
    std::unique_ptr<platform::Library> library =
        services.platform.OpenLibrary(kLibraryPath).value_or(nullptr);
    stuck_.Raise();
    letGo_.Await();
    late.platformCallsBefore = platform_.calls.load();
    late.busCallsBefore = bus_.CallCount();
    late.exportFound = library != nullptr && library->FindExport("CreateRegistInterface").ok();
    late.libraryOpened = services.platform.OpenLibrary(kLibraryPath).ok();
    late.recordWritten =
        services.platform.WriteProfileString(kRecordPath, u"SYSTEM", u"usercode", u"u1").ok();
    late.recordRead =
        services.platform.ReadProfileString(kRecordPath, u"SYSTEM", u"crc", 260).value_or(std::u16string());
    services.platform.ChangeCurrentDirectory(u"C:\\Agent");
    services.bus.Log(ORVEL_HERE, kDetailLevel, u"late line");
    late.notifyAnswer = services.bus.Notify(768, 4, nullptr, 0);
    late.platformCallsAfter = platform_.calls.load();
    late.busCallsAfter = bus_.CallCount();
    done_.Raise();
  }

  testing::FakePlatform& platform_;
  testing::CaptureBus& bus_;
  std::mutex mutex_;
  int runs_ = 0;
  testing::Signal stuck_;
  testing::Signal letGo_;
  testing::Signal done_;
};

TEST(PolicyAbandon, CloseGivesUpOnAStuckWorkerWhichThenReachesNothing) {
  testing::FakePlatform platform;
  testing::CaptureBus bus;
  StuckCycle stuck(platform, bus);
  platform.libraries[kLibraryPath].exports["CreateRegistInterface"] = &platform;
  std::atomic<int> stopWaits{0};
  platform.onStopWait = [&stopWaits](uint32_t) {
    ++stopWaits;
    return false;
  };
  testing::CycleCopies copies;
  auto* object = new Cdomainfun(platform, bus, copies.Track(stuck.Function()));
  ScriptedMessage execute(MessageBuilder::Execute().Parameter(u"cycleTime", u"60").Script());
  object->HandleMessage(execute.AsHostMessage());
  ASSERT_TRUE(stuck.AwaitStuck());

  ScriptedMessage close(MessageBuilder::Close().Script());
  const auto start = std::chrono::steady_clock::now();
  object->HandleMessage(close.AsHostMessage());
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(2900)) << "close waits its 3000 ms";
  EXPECT_LT(took, std::chrono::milliseconds(6000));
  EXPECT_EQ(object->CurrentWorkerState(), Cdomainfun::WorkerState::kIdle);
  EXPECT_EQ(bus.Texts().back(), catalogue::kClosed.format());

  // A later worker runs on a fresh task: its cycle reaches the bus, and the stop request ends it.
  object->HandleMessage(execute.AsHostMessage());
  EXPECT_TRUE(Eventually([&] { return object->CurrentWorkerState() == Cdomainfun::WorkerState::kEnded; }));
  const std::vector<std::u16string> texts = bus.Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), u"later cycle");

  EXPECT_EQ(object->Release(), 0) << "the object goes while the stuck worker still runs";
  stuck.LetGo();
  ASSERT_TRUE(stuck.AwaitDone());

  EXPECT_FALSE(stuck.late.exportFound);
  EXPECT_FALSE(stuck.late.libraryOpened);
  EXPECT_FALSE(stuck.late.recordWritten);
  EXPECT_EQ(stuck.late.recordRead, u"");
  EXPECT_EQ(stuck.late.notifyAnswer, 1);
  EXPECT_EQ(stuck.late.platformCallsAfter, stuck.late.platformCallsBefore) << "no call reached the platform";
  EXPECT_EQ(stuck.late.busCallsAfter, stuck.late.busCallsBefore) << "no call reached the bus";
  EXPECT_TRUE(platform.profiles.empty());
  EXPECT_TRUE(platform.currentDirectories.empty());
  // It ends at its stop check without waiting, and lets go of the library it had opened.
  EXPECT_TRUE(Eventually([&] {
    auto lock = platform.Lock();
    return platform.unloadCounts[kLibraryPath] == 1;
  }));
  ASSERT_TRUE(Eventually([&] { return copies.AllGone(); })) << "the stuck worker ended";
  EXPECT_EQ(stopWaits.load(), 0);
}

// A worker thread whose close wait runs out in the instant the worker ends: the wait sees the thread end and
// still answers that the time ran out.
class EndsAsTheWaitRunsOut final : public platform::Thread {
 public:
  explicit EndsAsTheWaitRunsOut(std::unique_ptr<platform::Thread> thread) : thread_(std::move(thread)) {}
  bool WaitForExit(uint32_t timeoutMs) override {
    if (timeoutMs == 0)
      return thread_->WaitForExit(0);
    ended = thread_->WaitForExit(10000);
    return false;
  }
  bool IsCurrent() const override { return thread_->IsCurrent(); }
  static inline std::atomic<bool> ended{false};

 private:
  std::unique_ptr<platform::Thread> thread_;
};

class LateCloseWaitPlatform : public testing::FakePlatform {
 public:
  platform::Result<std::unique_ptr<platform::Thread>> StartThread(std::function<void()> body) override {
    platform::Result<std::unique_ptr<platform::Thread>> started = FakePlatform::StartThread(std::move(body));
    if (!started)
      return started;
    return std::unique_ptr<platform::Thread>(std::make_unique<EndsAsTheWaitRunsOut>(std::move(*started)));
  }
};

TEST(PolicyAbandon, AWorkerThatEndedAsCloseGaveUpIsNotCountedAsAbandoned) {
  LateCloseWaitPlatform platform;
  testing::CaptureBus bus;
  const int before = AbandonedWorkersAlive();
  auto* object =
      new Cdomainfun(platform, bus, [](const policy::PolicySettings&, reregist::CycleServices&) {});
  ScriptedMessage execute(MessageBuilder::Execute().Parameter(u"cycleTime", u"60").Script());
  object->HandleMessage(execute.AsHostMessage());
  ASSERT_EQ(object->CurrentWorkerState(), Cdomainfun::WorkerState::kRunning);

  ScriptedMessage close(MessageBuilder::Close().Script());
  object->HandleMessage(close.AsHostMessage());
  ASSERT_TRUE(EndsAsTheWaitRunsOut::ended) << "the worker ended within the close's wait";
  EXPECT_EQ(AbandonedWorkersAlive(), before) << "an ended worker holds no place among the abandoned";
  EXPECT_EQ(object->Release(), 0);
}

}  // namespace
}  // namespace orvel
