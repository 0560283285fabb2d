/*
 * Measures what loading the plug-in and running its first cycle adds to this process, next to the
 * same figures for an empty DLL. Each round calls LoadEmpty and then RunOneCycle; both read the
 * process counters, start the clock, load the module and read the counters again while it is still
 * loaded. Receive, called by the plug-in as its bus, tells the worker from the host by thread id,
 * stamps the worker's first call and counts the notification line RunOneCycle waits for.
 * MeasureHostCost must set the host's thread id before the first load.
 */
#include "bench/win32/host_cost_figures.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/win32/process_counters.h"
#include "tools/host_support/bus_call.h"
#include "tools/host_support/host_view.h"
#include "tools/host_support/loaded_plugin.h"
#include "tools/host_support/scripted_message.h"

namespace orvel::bench {
namespace {

using namespace hostview;
using Clock = std::chrono::steady_clock;

constexpr char16_t kNotifiedLine[] = u"域信息重新注册策略-通知框架成功";

std::atomic<DWORD> hostThread{0};
std::atomic<bool> workerCalled{false};
// Not atomic itself: the store to `workerCalled` publishes it, so it may be read only after that
// flag was seen true.
Clock::time_point workerFirstCall;  // written once, before workerCalled
std::atomic<int> notifiedLines{0};

int Receive(const sim::BusCall& call) {
  // Calls made on the loading thread are passed over; the first one from another thread marks the
  // worker's start.
  if (!workerCalled.load() && GetCurrentThreadId() != hostThread.load()) {
    workerFirstCall = Clock::now();
    workerCalled.store(true);
  }
  if (call.code == sim::kBusIsLogEnabled)
    return 1;
  if (call.code == sim::kBusWriteLog && call.format == kNotifiedLine)
    ++notifiedLines;
  return 0;
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// Wants at least one value, so `rounds` must be positive.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Sample {
  double startMs = 0;
  int64_t privateBytes = 0;
  int64_t workingSetBytes = 0;
};

// `startMs` comes in already measured, so reading the counters does not lengthen it. The
// differences are signed because a process can also shrink between the two readings.
Sample Added(const ProcessCounters& before, double startMs) {
  const ProcessCounters after = ReadProcessCounters();
  return Sample{startMs,
                static_cast<int64_t>(after.pagefileBytes) - static_cast<int64_t>(before.pagefileBytes),
                static_cast<int64_t>(after.workingSetBytes) - static_cast<int64_t>(before.workingSetBytes)};
}

bool LoadEmpty(const std::u16string& path, Sample& sample) {
  const ProcessCounters before = ReadProcessCounters();
  const Clock::time_point start = Clock::now();
  // Lives until the function returns, so the counters in Added are read with the DLL still loaded.
  sim::LoadedPlugin plugin(WindowsText(path));
  if (!plugin.Ready())
    return false;
  void* const nothing = plugin.Create(0x201C5);
  const double startMs = Milliseconds(Clock::now() - start);
  sample = Added(before, startMs);
  // The empty DLL's factory returns null; anything else means that a different module sits at this
  // path.
  return nothing == nullptr;
}

bool RunOneCycle(const BenchAgent& agent, const std::u16string& path, Sample& sample) {
  // Deletes the recorded registration, so every round takes the path of a first registration and
  // not that of an unchanged identity.
  WritePrivateProfileStringW(L"SYSTEM", nullptr, nullptr, WindowsText(agent.recordFile));
  ForgetReceived(agent);
  // Reset before the load, or the wait below would accept the previous round's worker and its old
  // time stamp.
  workerCalled = false;
  const int notifiedBefore = notifiedLines.load();
  sim::ScriptedMessage execute(sim::MessageBuilder::Execute()
                                   .Attribute(u"plcId", u"bench")
                                   .Attribute(u"plcCRC", u"bench-host-cost")
                                   .Attribute(u"state", u"enabled")
                                   .Parameter(u"cycleTime", u"60")
                                   .Parameter(u"forcetime", u"520")
                                   .Parameter(u"registtype", u"1")
                                   .Script());
  sim::ScriptedMessage close(sim::MessageBuilder::Close().Script());

  const ProcessCounters before = ReadProcessCounters();
  const Clock::time_point start = Clock::now();
  sim::LoadedPlugin plugin(WindowsText(path), &sim::BusFunctionOf<Receive>);
  void* const policy = plugin.Ready() ? plugin.Create(0x201C5) : nullptr;
  if (policy == nullptr)
    return false;
  Call<int32_t>(policy, kHandleMessage, static_cast<void*>(execute.AsHostMessage()));
  const Clock::time_point until = Clock::now() + std::chrono::seconds(20);
  // Waits for both signs, the worker's first call and a new notification, for at most 20 s.
  // Sleeping in 1 ms steps does not blur the start time, which Receive stamps itself.
  while ((!workerCalled.load() || notifiedLines.load() == notifiedBefore) && Clock::now() < until)
    Sleep(1);
  const bool notified = notifiedLines.load() > notifiedBefore;
  // The stamp is read only if the flag is set; without a worker call the time stays 0 and
  // `notified` decides the result.
  const double startMs = workerCalled.load() ? Milliseconds(workerFirstCall - start) : 0;
  Call<int32_t>(policy, kHandleMessage, static_cast<void*>(close.AsHostMessage()));
  Call<int32_t>(policy, kRelease);
  // Taken after close and release but before `plugin` goes out of scope: the figure holds what
  // remains with the module loaded and the policy released.
  sample = Added(before, startMs);
  return notified;
}

}  // namespace

bool MeasureHostCost(const BenchAgent& agent, int rounds) {
  // Receive treats this thread as the host, so the rounds must run on the same thread that sets
  // it.
  hostThread = GetCurrentThreadId();
  ScriptRegistration(agent, u"answer", u"{\"user\":[{\"name\":\"Bench\",\"tel\":\"1\",\"email\":\"b@x\"}]}");
  ScriptRegistration(agent, u"accept", u"1");
  const std::u16string emptyPath = agent.folder + u"\\empty\\orvel.dll";
  const std::u16string pluginPath = agent.folder + u"\\orvel.dll";

  std::vector<double> emptyMs, pluginMs;
  Sample firstEmpty, firstPlugin;
  for (int round = 0; round < rounds; ++round) {
    Sample empty, plugin;
    if (!LoadEmpty(emptyPath, empty)) {
      std::printf("host_cost: FAILED, the empty DLL did not load (empty\\orvel.dll)\n");
      return false;
    }
    if (!RunOneCycle(agent, pluginPath, plugin)) {
      std::printf("host_cost: FAILED, the plug-in's first cycle did not reach the notification\n");
      return false;
    }
    // Memory is kept from the first round alone, since later loads can reuse what the first one
    // left in the process. The times are gathered from every round.
    if (round == 0) {
      firstEmpty = empty;
      firstPlugin = plugin;
    }
    emptyMs.push_back(empty.startMs);
    pluginMs.push_back(plugin.startMs);
  }
  const double empty = Median(emptyMs);
  const double plugin = Median(pluginMs);
  std::printf("host_cost_load_to_worker_start_ms plugin %.3f empty_dll %.3f ratio %.1f (medians of %d)\n",
              plugin, empty, plugin / empty, rounds);
  // Gives 0.0 when the empty DLL added nothing, avoiding a division by zero; 600000 against 150000
  // bytes gives 4.0.
  const auto ratio = [](int64_t a, int64_t b) { return b != 0 ? static_cast<double>(a) / b : 0.0; };
  std::printf(
      "host_cost_private_bytes_added plugin %lld empty_dll %lld ratio %.1f (first load, one full cycle)\n",
      static_cast<long long>(firstPlugin.privateBytes), static_cast<long long>(firstEmpty.privateBytes),
      ratio(firstPlugin.privateBytes, firstEmpty.privateBytes));
  std::printf(
      "host_cost_working_set_added plugin %lld empty_dll %lld ratio %.1f (first load, one full cycle)\n",
      static_cast<long long>(firstPlugin.workingSetBytes), static_cast<long long>(firstEmpty.workingSetBytes),
      ratio(firstPlugin.workingSetBytes, firstEmpty.workingSetBytes));
  return true;
}

}  // namespace orvel::bench
