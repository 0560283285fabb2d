// Eight host threads drive 1000 policy objects through their whole life at once: creation, open, execute
// messages with changing settings, close (or none), further messages after close, and releases, with
// objects handed between threads so that messages for one object arrive from two threads at the same
// time. The workers run the real re-registration cycle against the fake platform's tables and a fake
// registration library; a few of them stay inside a slow request past the close's 3000 ms and are
// abandoned. Meant for the ThreadSanitizer lane: any report fails the run.
//
// Every object must be destroyed in the end, with all its workers: each object's cycle function carries a
// token whose destruction is counted, and every registration library loaded must be unloaded again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugin/domainfun.h"
#include "reregist/cycle.h"
#include "tests/native/support/agent_paths.h"
#include "tests/native/support/capture_bus.h"
#include "tests/native/support/fake_platform.h"
#include "tests/native/support/hand_over.h"
#include "tools/host_support/scripted_message.h"

#if defined(__SANITIZE_THREAD__)
// glibc's own locks are invisible to ThreadSanitizer: the dynamic loader's lock around the gconv modules
// that iconv loads and unloads for each conversion, and the time-zone lock that mktime and localtime_r
// take. Without these entries every concurrent conversion or local-time question reports a race inside
// glibc. Races in the program's own code are still reported.
extern "C" const char* __tsan_default_suppressions() {
  return "race:_dl_close_worker\n"
         "race:_dl_check_map_versions\n"
         "race:tzset_internal\n";
}
#endif

namespace orvel {
namespace {

using sim::MessageBuilder;
using sim::ScriptedMessage;

constexpr int kHostThreads = 8;
constexpr int kRoundsPerThread = 125;  // 1000 objects in all
constexpr int kSlowRound = 60;         // one object per thread whose request outlasts the close
constexpr auto kSlowRequest = std::chrono::milliseconds(4000);
constexpr auto kRunBound = std::chrono::seconds(100);
const std::u16string kRegistLibrary = testing::kAgentRegistLibraryPath;

// The registration library's doubles, safe for many workers at once.
std::atomic<int> requests{0};
std::atomic<int> documents{0};
char answerText[] =
    R"({"user":{"name":"Li Si","tel":"123","email":"l@example.com","orgPath":"HQ","workId":"E1"}})";

class StressRegistInterface final : public reregist::RegistInterface {
 public:
  void ReservedSlot0() override {}
  void ReservedSlot1() override {}
  void ReservedSlot2() override {}
  int32_t SendRequest(const char*, const char*, char** answer, int32_t*, const char*) override {
    ++requests;
    *answer = answerText;
    return 0;
  }
};
StressRegistInterface registInterface;

reregist::RegistInterface* ORVEL_CDECL CreateRegistInterface(int32_t*) {
  return &registInterface;
}
int32_t ORVEL_CDECL SendReRegInfo(const char*, int32_t) {
  ++documents;
  return 1;
}
int ORVEL_CDECL GetCurrentUser(char* buffer) {
  std::strcpy(buffer, "E1001");
  return 0;
}

// Platform, bus and user lookup outlive every worker, also one that a failed run leaves behind: they are
// never destroyed.
struct World {
  testing::FakePlatform platform;
  testing::CaptureBus bus;
  reregist::UserLookupLibrary userLookup;

  World() {
    platform.libraries[kRegistLibrary].exports = {
        {reregist::kCreateRegistInterfaceExport, reinterpret_cast<void*>(&CreateRegistInterface)},
        {reregist::kSendReRegInfoExport, reinterpret_cast<void*>(&SendReRegInfo)}};
    platform.libraries[testing::kAgentUserLookupLibraryPath].exports = {
        {"nax_get_current_user2", reinterpret_cast<void*>(&GetCurrentUser)}};
    platform.processes = std::vector<platform::ProcessEntry>{{7, u"explorer.exe"}};
    platform.processSessions = {{7, 1}};
    platform.processOwners = {{7, {u"wang", u"CORP"}}};
  }
};
World& TheWorld() {
  static World* const world = new World();
  return *world;
}

std::atomic<int> objectsGone{0};

// Lives inside the object's cycle function: it goes when the object and every task and worker that
// copied the function have gone.
struct DestructionToken {
  ~DestructionToken() { ++objectsGone; }
};

CycleFunction StressCycle(bool slow) {
  auto token = std::make_shared<DestructionToken>();
  return [token, slow](const policy::PolicySettings& settings, reregist::CycleServices& services) {
    reregist::RunReRegistCycle(settings, services);
    if (slow) {
      // A request that hangs past the close; the run that follows goes to the silenced services.
      std::this_thread::sleep_for(kSlowRequest);
      reregist::RunReRegistCycle(settings, services);
    }
  };
}

std::u16string Digits(int n) {
  const std::string text = std::to_string(n);
  return std::u16string(text.begin(), text.end());
}

const char16_t* Bit(int n, int bit) {
  return (n >> bit) & 1 ? u"1" : u"0";
}

// Settings that change with every message: state, mode, checksum, cycle time (0 now and then) and the
// item switches.
sim::MessageScript ExecuteScript(int n) {
  return MessageBuilder::Execute()
      .FunctionId(static_cast<int16_t>(n))
      .Attribute(u"plcId", u"P" + Digits(n))
      .Attribute(u"plcCRC", u"C" + Digits(n % 4))
      .Attribute(u"state", n % 5 == 4 ? u"disabled" : u"enabled")
      .Parameter(u"cycleTime", Digits(n % 3))
      .Parameter(u"forcetime", Digits(n % 2))
      .Parameter(u"registtype", Digits(n % 2))
      .Parameter(u"org", Bit(n, 0))
      .Parameter(u"name", Bit(n, 1))
      .Parameter(u"tel", Bit(n, 2))
      .Script();
}

void Deliver(IFunPlugin* object, sim::MessageScript script) {
  ScriptedMessage message(std::move(script));
  EXPECT_EQ(object->HandleMessage(message.AsHostMessage()), 0);
}

using HandOver = testing::HandOver<IFunPlugin>;

void HostThread(int thread, HandOver& handOver) {
  World& world = TheWorld();
  for (int round = 0; round < kRoundsPerThread; ++round) {
    const int n = thread * kRoundsPerThread + round;
    IFunPlugin* object =
        new Cdomainfun(world.platform, world.bus, StressCycle(round == kSlowRound), world.userLookup);
    object->AddRef();  // one reference for the thread that takes it over
    Deliver(object, MessageBuilder::Open().Script());
    Deliver(object, ExecuteScript(n));
    handOver.Put(object);
    // Races the taker's messages for the same object.
    Deliver(object, ExecuteScript(n + 1));
    object->Release();

    IFunPlugin* taken = handOver.Take();
    if (n % 3 == 0)
      Deliver(taken, ExecuteScript(n + 2));
    if (n % 7 != 0)  // otherwise the last release stops the worker
      Deliver(taken, MessageBuilder::Close().Script());
    if (n % 11 == 0) {
      // After a close: a new worker runs one cycle and ends at its first stop check.
      Deliver(taken, ExecuteScript(n + 3));
      Deliver(taken, MessageBuilder::Close().Script());
    }
    Deliver(taken, MessageBuilder::WithCode(5).Script());
    taken->Release();
  }
}

TEST(StressLifecycle, ThousandObjectsFromEightHostThreadsAllEnd) {
  World& world = TheWorld();
  const auto started = std::chrono::steady_clock::now();

  HandOver handOver;
  std::mutex mutex;
  std::condition_variable finished;
  int running = kHostThreads;
  std::vector<std::thread> hosts;
  for (int t = 0; t < kHostThreads; ++t) {
    hosts.emplace_back([&, t] {
      HostThread(t, handOver);
      std::lock_guard<std::mutex> lock(mutex);
      --running;
      finished.notify_all();
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    if (!finished.wait_for(lock, kRunBound, [&] { return running == 0; })) {
      // Threads that cannot be joined cannot be left behind either.
      std::fprintf(stderr, "stress: host threads still busy after %lld s: deadlock\n",
                   static_cast<long long>(kRunBound.count()));
      std::abort();
    }
  }
  for (std::thread& host : hosts)
    host.join();

  // Abandoned workers finish their slow request on their own; everything must be gone soon after.
  const auto deadline = std::chrono::steady_clock::now() + kRunBound;
  while (objectsGone.load() < kHostThreads * kRoundsPerThread && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(objectsGone.load(), kHostThreads * kRoundsPerThread);

  {
    auto lock = world.platform.Lock();
    EXPECT_GT(world.platform.loadCounts[kRegistLibrary], 0);
    EXPECT_EQ(world.platform.unloadCounts[kRegistLibrary], world.platform.loadCounts[kRegistLibrary]);
  }
  // The workers did cycle against the libraries, and the host heard of it.
  EXPECT_GT(requests.load(), 0);
  EXPECT_GT(documents.load(), 0);
  EXPECT_FALSE(world.bus.Notifications().empty());
  const auto seconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
          .count() /
      1000.0;
  std::printf("stress: %d objects, %d requests, %d documents, %zu log lines in %.1f s\n", objectsGone.load(),
              requests.load(), documents.load(), world.bus.Lines().size(), seconds);
}

}  // namespace
}  // namespace orvel
