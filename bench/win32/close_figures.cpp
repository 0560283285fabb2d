/*
 * Times how long the plug-in takes to answer a close message, once with its worker asleep and once
 * with the worker stuck in a request. The worker's progress is seen only through its log lines:
 * Receive counts two of them on the bus, and TimeOneClose waits for the right counter to move
 * before it starts the clock. MeasureCloseLatency picks the path by the checksum it sends, which
 * either matches the prepared record or differs from it.
 */
#include "bench/win32/close_figures.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/host_support/bus_call.h"
#include "tools/host_support/host_view.h"
#include "tools/host_support/loaded_plugin.h"
#include "tools/host_support/scripted_message.h"

namespace orvel::bench {
namespace {

using namespace hostview;
using Clock = std::chrono::steady_clock;

// Receive compares whole format texts, so both constants must equal the plug-in's log formats
// character for character.
constexpr char16_t kUnchangedLine[] = u"域信息重新注册策略-获取员工name和本地记录的一样";
constexpr char16_t kServerAnswerLine[] = u"域信息重新注册策略-ini 1";

// Raised from the bus callback and read by the measuring thread, hence atomic. They are not reset
// between samples, so a waiter compares against a value read beforehand.
std::atomic<int> unchangedLines{0};
std::atomic<int> requestLines{0};

// The host's bus as far as the figures need it: every level is enabled, and the lines that mark where
// the worker has got to are counted.
int Receive(const sim::BusCall& call) {
  if (call.code == sim::kBusIsLogEnabled)
    return 1;
  if (call.code == sim::kBusWriteLog) {
    if (call.format == kUnchangedLine)
      ++unchangedLines;
    if (call.format == kServerAnswerLine)
      ++requestLines;
  }
  return 0;
}

// Polls every 5 ms and answers false on timeout. The counter is looked at before the clock, so a
// count already reached succeeds even with a timeout of 0.
bool WaitFor(const std::atomic<int>& counter, int atLeast, unsigned timeoutMs) {
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (counter.load() < atLeast) {
    if (Clock::now() >= until)
      return false;
    Sleep(5);
  }
  return true;
}

sim::MessageScript ExecuteScript(const char16_t* crc) {
  return sim::MessageBuilder::Execute()
      .Attribute(u"plcId", u"bench")
      .Attribute(u"plcCRC", crc)
      .Attribute(u"state", u"enabled")
      .Parameter(u"cycleTime", u"60")
      .Parameter(u"forcetime", u"520")
      .Parameter(u"registtype", u"1")
      .Script();
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sends execute, waits until `counter` passes `before`, then times the close message.
bool TimeOneClose(CreateFunPluginFn create,
                  const char16_t* crc,
                  const std::atomic<int>& counter,
                  int before,
                  unsigned settleMs,
                  double& closeMs) {
  void* policy = create(0x201C5);
  if (policy == nullptr)
    return false;
  sim::ScriptedMessage execute(ExecuteScript(crc));
  // Both messages are built before anything is timed, so their construction stays out of
  // `closeMs`.
  sim::ScriptedMessage close(sim::MessageBuilder::Close().Script());
  Call<int32_t>(policy, kHandleMessage, static_cast<void*>(execute.AsHostMessage()));
  const bool reached = WaitFor(counter, before + 1, 10000);
  // The awaited line is logged before the worker reaches the state to be measured; this pause
  // gives it time to get there.
  Sleep(settleMs);
  const Clock::time_point start = Clock::now();
  Call<int32_t>(policy, kHandleMessage, static_cast<void*>(close.AsHostMessage()));
  closeMs = MillisecondsSince(start);
  // Release follows the timing and is left out of it. It also runs when the wait timed out, so the
  // policy object is given back either way.
  Call<int32_t>(policy, kRelease);
  return reached;
}

}  // namespace

bool MeasureCloseLatency(const BenchAgent& agent,
                         const std::u16string& pluginPath,
                         const std::u16string& account,
                         int samples) {
  const sim::LoadedPlugin plugin(WindowsText(pluginPath), &sim::BusFunctionOf<Receive>);
  if (!plugin.Ready()) {
    std::printf("close: FAILED, %s\n", plugin.Problem().c_str());
    return false;
  }
  const CreateFunPluginFn create = plugin.Factory();

  // A record that matches the console user: each worker finds the identity unchanged and goes to sleep.
  const std::u16string record = agent.recordFile;
  // A null key deletes the whole section, so nothing from an earlier figure survives beside the
  // three values written next.
  WritePrivateProfileStringW(L"SYSTEM", nullptr, nullptr, WindowsText(record));
  WritePrivateProfileStringW(L"SYSTEM", L"crc", L"bench-close", WindowsText(record));
  WritePrivateProfileStringW(L"SYSTEM", L"name", WindowsText(account), WindowsText(record));
  WritePrivateProfileStringW(L"SYSTEM", L"time", L"2100-01-01 00:00:00", WindowsText(record));

  std::vector<double> sleeping;
  for (int i = 0; i < samples; ++i) {
    double closeMs = 0;
    // `before` is read while the arguments are evaluated, ahead of execute, so the worker's line
    // cannot slip in before the count is taken.
    if (!TimeOneClose(create, u"bench-close", unchangedLines, unchangedLines.load(), 50, closeMs)) {
      std::printf("close: FAILED, the worker never reported an unchanged identity\n");
      return false;
    }
    sleeping.push_back(closeMs);
  }
  std::sort(sleeping.begin(), sleeping.end());
  // The upper middle for an even count: with 20 samples this is index 10, the eleventh smallest.
  // `samples` must be at least 1.
  const double median = sleeping[sleeping.size() / 2];
  std::printf("close_while_sleeping_ms min %.2f median %.2f max %.2f (%d closes)\n", sleeping.front(), median,
              sleeping.back(), samples);
  std::printf("close_while_sleeping_to_bound_ratio %.5f (bound 3000 ms)\n", median / 3000.0);

  // A worker held 6 s inside SendRequest: close gives up on it after its 3000 ms.
  ScriptRegistration(agent, u"delay_ms", u"6000");
  double abandonMs = 0;
  // This checksum differs from the recorded "bench-close", which sends the worker to the request.
  // Closing starts about 200 ms into the 6000 ms hold, so some 5800 ms remain and the 3000 ms
  // bound is what ends the wait.
  const bool inRequest =
      TimeOneClose(create, u"bench-close-changed", requestLines, requestLines.load(), 200, abandonMs);
  // Cleared before the result is examined, so the delay does not stay in the script after a failed
  // sample either.
  ScriptRegistration(agent, u"delay_ms", u"");
  std::printf("close_during_request_ms %.1f (bound 3000 ms; worker held 6000 ms)%s\n", abandonMs,
              inRequest ? "" : " FAILED: the worker never reached the request");
  // The abandoned worker keeps the plug-in loaded until its request returns; the module is released here.
  return inRequest;
}

}  // namespace orvel::bench
