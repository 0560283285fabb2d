// Close against a worker stuck in its cycle, on the Windows platform (real threads, events and waits):
// close gives up after 3000 ms, the object goes at once, and the worker, when it comes back, reaches neither
// the bus nor the platform; and repeated close and execute against a request that never returns stops at
// the bound on abandoned workers. The cycle is a test double; the rest is the plug-in's own core.
#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/win32/unique_resource.h"
#include "plugin/domainfun.h"
#include "tests/native/support/abandoned_bound_scenario.h"
#include "tools/host_support/scripted_message.h"

namespace orvel {
namespace {

using sim::MessageBuilder;
using sim::ScriptedMessage;
using Clock = std::chrono::steady_clock;
using platform::win32::UniqueFileHandle;
using platform::win32::UniqueHandle;

class CountingBus final : public HostBus {
 public:
  void Log(SourceLine, uint32_t, const char16_t*) override { ++calls; }
  void Log(SourceLine, uint32_t, const char16_t*, const std::u16string&) override { ++calls; }
  void Log(SourceLine, uint32_t, const char16_t*, const std::u16string&, int32_t) override { ++calls; }
  int32_t Notify(int32_t, int32_t, void*, int32_t) override { return ++calls, 0; }
  std::atomic<int> calls{0};
};

// Holds the first cycle of each worker until the test lets it go, then tries the bus and the platform.
struct StuckCycle {
  UniqueHandle letGo{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  UniqueHandle stuck{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::atomic<bool> lateReached{true};

  CycleFunction Function() {
    return [this](const policy::PolicySettings&, reregist::CycleServices& services) {
      SetEvent(stuck.get());
      WaitForSingleObject(letGo.get(), 10000);
      services.bus.Log(ORVEL_HERE, kDetailLevel, u"late line");
      const bool busTaken = services.bus.Notify(768, 4, nullptr, 0) == 0;
      const bool pathGiven = services.platform.ExecutablePath().ok();
      lateReached = busTaken || pathGiven;
      SetEvent(done.get());
    };
  }
};

TEST(LifecycleAbandon, CloseGivesUpAfterThreeSecondsAndTheWorkerStaysSilent) {
  std::vector<double> latencies;
  for (int run = 0; run < 3; ++run) {
    static CountingBus bus;  // the abandoned workers may use it after this frame
    static StuckCycle* cycles[3];
    cycles[run] = new StuckCycle();  // kept: a late worker may still hold it when the test ends
    StuckCycle& cycle = *cycles[run];
    auto* object = new Cdomainfun(platform::SystemPlatform(), bus, cycle.Function());
    ScriptedMessage execute(MessageBuilder::Execute().Parameter(u"cycleTime", u"60").Script());
    object->HandleMessage(execute.AsHostMessage());
    ASSERT_EQ(WaitForSingleObject(cycle.stuck.get(), 10000), WAIT_OBJECT_0);

    ScriptedMessage close(MessageBuilder::Close().Script());
    const auto start = Clock::now();
    object->HandleMessage(close.AsHostMessage());
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    EXPECT_EQ(object->CurrentWorkerState(), Cdomainfun::WorkerState::kIdle);
    EXPECT_EQ(object->Release(), 0);

    const int callsBefore = bus.calls.load();
    SetEvent(cycle.letGo.get());
    ASSERT_EQ(WaitForSingleObject(cycle.done.get(), 10000), WAIT_OBJECT_0);
    EXPECT_FALSE(cycle.lateReached.load());
    EXPECT_EQ(bus.calls.load(), callsBefore);
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf("close latency while stuck: median %.1f ms (min %.1f, max %.1f)\n", latencies[1], latencies[0],
              latencies[2]);
  EXPECT_GE(latencies[0], 2900.0);
  EXPECT_LT(latencies[2], 6000.0);
}

int ThreadsOfThisProcess() {
  const UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot)
    return -1;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  int count = 0;
  for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry))
    count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
  return count;
}

TEST(LifecycleAbandon, RepeatedCloseAndExecuteAgainstAHungRequestStopsAtTheBound) {
  testing::CheckAbandonedWorkerBound(platform::SystemPlatform(), ThreadsOfThisProcess);
}

}  // namespace
}  // namespace orvel
