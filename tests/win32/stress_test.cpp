// The real orvel.dll (the test build whose worker waits 200 ms per step) under load, loaded from an agent
// layout with the real doubles of the agent libraries: eight host threads drive 1000 policy objects
// through creation, open, execute messages with changing settings, close (or none) and release, handing
// objects between threads so that one object gets messages from two threads at once, while the workers
// run cycles against the doubles. Then eight more objects are closed while their request hangs, and the
// host unloads the library at once. The process must live through it all, and the library must leave the
// process once the last abandoned worker is done.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/native/support/hand_over.h"
#include "tests/win32/agent_layout.h"
#include "tools/host_support/host_view.h"
#include "tools/host_support/loaded_plugin.h"
#include "tools/host_support/scripted_message.h"

namespace orvel {
namespace {

using namespace hostview;
using sim::MessageBuilder;
using sim::ScriptedMessage;

constexpr int kHostThreads = 8;
constexpr int kRoundsPerThread = 125;  // 1000 objects in all
constexpr auto kRunBound = std::chrono::seconds(150);
constexpr DWORD kGenerousMs = 30000;

std::atomic<int> logLines{0};
std::atomic<int> notifications{0};

int __cdecl AgentBus(int code, ...) {
  if (code == 0x700002)
    ++logLines;
  else if (code == 259)
    ++notifications;
  return code == 0x700003 ? 1 : 0;
}

std::u16string Digits(int n) {
  const std::string text = std::to_string(n);
  return std::u16string(text.begin(), text.end());
}

// Settings that change with every message: state, mode, checksum (a change clears the record, so the
// cycle goes to the server again), cycle time (0 now and then) and item switches.
MessageBuilder Execute(int n) {
  return MessageBuilder::Execute()
      .FunctionId(static_cast<int16_t>(n))
      .Attribute(u"plcId", u"P" + Digits(n))
      .Attribute(u"plcCRC", u"C" + Digits(n % 4))
      .Attribute(u"state", n % 5 == 4 ? u"disabled" : u"enabled")
      .Parameter(u"cycleTime", Digits(n % 3))
      .Parameter(u"forcetime", Digits(n % 2))
      .Parameter(u"registtype", Digits(n % 2))
      .Parameter(u"name", (n & 1) ? u"1" : u"0")
      .Parameter(u"tel", (n & 2) ? u"1" : u"0");
}

void Send(void* object, const MessageBuilder& builder) {
  ScriptedMessage message(builder.Script());
  EXPECT_EQ(Call<int32_t>(object, kHandleMessage, static_cast<void*>(message.AsHostMessage())), 0);
}

using HandOver = testing::HandOver<void>;

void HostThread(CreateFunPluginFn create, int thread, HandOver& handOver) {
  for (int round = 0; round < kRoundsPerThread; ++round) {
    const int n = thread * kRoundsPerThread + round;
    void* object = create(0x201C5);
    ASSERT_NE(object, nullptr);
    Call<int32_t>(object, kAddRef);  // the reference of the thread that takes it over
    Send(object, MessageBuilder::Open());
    Send(object, Execute(n));
    handOver.Put(object);
    Send(object, Execute(n + 1));  // races the taker's messages
    Call<int32_t>(object, kRelease);

    void* taken = handOver.Take();
    if (n % 3 == 0)
      Send(taken, Execute(n + 2));
    if (n % 7 != 0)  // otherwise the last release stops the worker
      Send(taken, MessageBuilder::Close());
    if (n % 11 == 0) {
      Send(taken, Execute(n + 3));
      Send(taken, MessageBuilder::Close());
    }
    Call<int32_t>(taken, kRelease);
  }
}

// Runs `body(thread)` on eight threads and waits for all; a run that does not end in time is a deadlock,
// and threads that cannot be joined cannot be left behind either.
template <typename Body>
void OnHostThreads(Body body) {
  std::mutex mutex;
  std::condition_variable finished;
  int running = kHostThreads;
  std::vector<std::thread> hosts;
  for (int t = 0; t < kHostThreads; ++t) {
    hosts.emplace_back([&, t] {
      body(t);
      std::lock_guard<std::mutex> lock(mutex);
      --running;
      finished.notify_all();
    });
  }
  std::unique_lock<std::mutex> lock(mutex);
  if (!finished.wait_for(lock, kRunBound, [&] { return running == 0; })) {
    std::fprintf(stderr, "stress: host threads still busy after %lld s: deadlock\n",
                 static_cast<long long>(kRunBound.count()));
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
  }
  lock.unlock();
  for (std::thread& host : hosts)
    host.join();
}

// Says how far the run got; the unload phase is where a hang would show.
void Note(const char* step) {
  std::printf("stress: %s\n", step);
  std::fflush(stdout);
}

// Ends the process with a message when `Disarm` is not called within `bound`: a hang inside a system call
// cannot be caught any other way, and CTest's own timeout would say less, much later.
class ScopeDeadline {
 public:
  ScopeDeadline(std::chrono::seconds bound, const char* what)
      : thread_([this, bound, what] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!changed_.wait_for(lock, bound, [&] { return disarmed_; })) {
            std::fprintf(stderr, "stress: %s did not end within %lld s\n", what,
                         static_cast<long long>(bound.count()));
            std::fflush(stderr);
            // Not abort(): under Wine that may start a debugger and wait for it.
            TerminateProcess(GetCurrentProcess(), 3);
          }
        }) {}
  ~ScopeDeadline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      disarmed_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool disarmed_ = false;
  std::thread thread_;
};

bool Eventually(const std::function<bool()>& condition) {
  for (DWORD waited = 0; !condition(); waited += 20) {
    if (waited > kGenerousMs)
      return false;
    Sleep(20);
  }
  return true;
}

TEST(Stress, ThousandObjectsThenAbandonedWorkersAndAnUnload) {
  GetDesktopWindow();  // keeps Wine's explorer.exe, the console user's shell, alive for the account mode
  testing::AgentLayout layout(testing::SourcesFromEnvironment());
  ASSERT_TRUE(layout.Ready()) << "ORVEL_DLL, KELM_DOUBLE and NAX_DOUBLE name the libraries";
  layout.Reset();
  layout.ScriptUserLookup(L"number", L"E1001");

  sim::LoadedPlugin plugin(layout.PluginPath(), &AgentBus);
  ASSERT_TRUE(plugin.Ready()) << plugin.Problem();
  const CreateFunPluginFn create = plugin.Factory();

  const auto started = std::chrono::steady_clock::now();
  HandOver handOver;
  OnHostThreads([&](int thread) { HostThread(create, thread, handOver); });
  const double mainSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const int requests = layout.CountReceivedByRegistration(L"request");
  std::printf("stress: 1000 objects in %.1f s\n", mainSeconds);
  std::fflush(stdout);
  EXPECT_GT(requests, 0);
  EXPECT_GT(notifications.load(), 0);

  // Eight objects whose request hangs past the close: each close gives up after 3000 ms, and the host
  // unloads the library while the workers are still inside the double.
  const ScopeDeadline watchdog(std::chrono::seconds(90), "the unload phase");
  layout.Reset();
  layout.ScriptUserLookup(L"number", L"E1001");
  layout.ScriptRegistration(L"delay_ms", L"6000");
  OnHostThreads([&](int) {
    void* object = create(0x201C5);
    ASSERT_NE(object, nullptr);
    Send(object, MessageBuilder::Execute()
                     .Attribute(u"plcCRC", u"HUNG")
                     .Attribute(u"state", u"enabled")
                     .Parameter(u"cycleTime", u"1")
                     .Parameter(u"registtype", u"0"));
    // Every worker is inside its request before any close.
    EXPECT_TRUE(Eventually([&] { return layout.CountReceivedByRegistration(L"request") >= kHostThreads; }));
    Send(object, MessageBuilder::Close());
    Call<int32_t>(object, kRelease);
  });
  EXPECT_LT(layout.CountReceivedByRegistration(L"returned"), layout.CountReceivedByRegistration(L"request"))
      << "no worker was still inside its request at the unload";
  Note("closed and released 8 objects inside their request");
  plugin.Unload();
  Note("host unloaded the library");
  const std::wstring pluginPath = layout.PluginPath();
  EXPECT_NE(GetModuleHandleW(pluginPath.c_str()), nullptr) << "the abandoned workers hold the library";

  EXPECT_TRUE(Eventually([&] {
    // Asked after the workers' return from the double, so the library's last reference is theirs.
    return layout.CountReceivedByRegistration(L"returned") >= kHostThreads &&
           GetModuleHandleW(pluginPath.c_str()) == nullptr;
  })) << "the library stays loaded after every worker should have ended";
  Note("library gone");
  const int linesAfterUnload = logLines.load();
  Sleep(300);
  EXPECT_EQ(logLines.load(), linesAfterUnload);
  std::printf(
      "stress: 1000 objects in %.1f s, %d requests, %d notifications, %d log lines; %d hung requests\n",
      mainSeconds, requests, notifications.load(), logLines.load(),
      layout.CountReceivedByRegistration(L"request"));
}

}  // namespace
}  // namespace orvel
