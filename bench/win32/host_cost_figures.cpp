#include "bench/win32/host_cost_figures.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/win32/process_counters.h"
#include "platform/win32/unique_resource.h"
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

// With `withThread` the factory is asked for a policy object, which starts and parks its thread; without,
// for the bus-handover object, which starts nothing: the difference is what one thread costs.
bool LoadEmpty(const std::u16string& path, bool withThread, Sample& sample) {
  const ProcessCounters before = ReadProcessCounters();
  const Clock::time_point start = Clock::now();
  sim::LoadedPlugin plugin(WindowsText(path));
  if (!plugin.Ready())
    return false;
  void* const nothing = plugin.Create(withThread ? 0x201C5 : 0xFF000001);
  const double startMs = Milliseconds(Clock::now() - start);
  sample = Added(before, startMs);
  return nothing == nullptr;
}

bool RunOneCycle(const BenchAgent& agent, const std::u16string& path, Sample& sample) {
  WritePrivateProfileStringW(L"SYSTEM", nullptr, nullptr, WindowsText(agent.recordFile));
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
  while ((!workerCalled.load() || notifiedLines.load() == 0) && Clock::now() < until)
    Sleep(1);
  const bool notified = notifiedLines.load() > 0;
  const double startMs = workerCalled.load() ? Milliseconds(workerFirstCall - start) : 0;
  Sleep(50);  // the worker writes the record and goes to sleep after its notification
  sample = Added(before, startMs);
  Call<int32_t>(policy, kHandleMessage, static_cast<void*>(close.AsHostMessage()));
  Call<int32_t>(policy, kRelease);
  return notified;
}

// Runs `program` with `arguments` and answers what it wrote on its standard output; false when it could
// not be started or did not exit with 0.
bool RunChild(const std::u16string& program, const std::u16string& arguments, std::string& output) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
    return false;
  const platform::win32::UniqueHandle reading(readEnd);
  platform::win32::UniqueHandle writing(writeEnd);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::u16string commandLine = u"\"" + program + u"\" " + arguments;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(WindowsText(program), reinterpret_cast<wchar_t*>(commandLine.data()), nullptr, nullptr,
                      TRUE, 0, nullptr, nullptr, &startup, &started))
    return false;
  const platform::win32::UniqueHandle process(started.hProcess);
  const platform::win32::UniqueHandle thread(started.hThread);
  writing.reset();  // the child holds the only write end now, so the read ends when it exits
  char buffer[512];
  DWORD read = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0)
    output.append(buffer, read);
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(started.hProcess, &status);
  return status == 0;
}

bool ChildRound(const std::u16string& program, const char16_t* which, Sample& sample) {
  std::string output;
  const std::u16string arguments =
      std::u16string(kHostCostRoundOption, kHostCostRoundOption + sizeof kHostCostRoundOption - 1) + u" " +
      which;
  if (!RunChild(program, arguments, output))
    return false;
  long long privateBytes = 0;
  long long workingSet = 0;
  if (std::sscanf(output.c_str(), "host_cost_round %lf %lld %lld", &sample.startMs, &privateBytes,
                  &workingSet) != 3)
    return false;
  sample.privateBytes = privateBytes;
  sample.workingSetBytes = workingSet;
  return true;
}

template <typename Field>
double MedianOf(const std::vector<Sample>& samples, Field field) {
  std::vector<double> values;
  for (const Sample& sample : samples)
    values.push_back(static_cast<double>(sample.*field));
  return Median(values);
}

}  // namespace

bool RunHostCostRound(const BenchAgent& agent, const char* which) {
  hostThread = GetCurrentThreadId();
  // The registration double is the agent's library, not the plug-in: loaded before the first reading on
  // both sides, so that neither counts its image.
  const platform::win32::UniqueModule registration(
      LoadLibraryW(WindowsText(agent.folder + u"\\kelmRegist.dll")));
  if (!registration)
    return false;
  Sample sample;
  const std::u16string empty = agent.folder + u"\\empty\\orvel.dll";
  const bool ok = std::strcmp(which, "empty") == 0 ? LoadEmpty(empty, true, sample)
                  : std::strcmp(which, "empty-no-thread") == 0
                      ? LoadEmpty(empty, false, sample)
                      : RunOneCycle(agent, agent.folder + u"\\orvel.dll", sample);
  if (!ok)
    return false;
  std::printf("host_cost_round %.3f %lld %lld\n", sample.startMs, static_cast<long long>(sample.privateBytes),
              static_cast<long long>(sample.workingSetBytes));
  std::fflush(stdout);
  return true;
}

bool MeasureHostCost(const BenchAgent& agent, const std::u16string& program, int rounds) {
  ScriptRegistration(agent, u"answer", u"{\"user\":[{\"name\":\"Bench\",\"tel\":\"1\",\"email\":\"b@x\"}]}");
  ScriptRegistration(agent, u"accept", u"1");
  std::vector<Sample> empties, plugins, images;
  for (int round = 0; round < rounds; ++round) {
    Sample empty, plugin, image;
    if (!ChildRound(program, u"empty", empty) || !ChildRound(program, u"empty-no-thread", image)) {
      std::printf("host_cost: FAILED, the empty DLL did not load or park its thread (empty\\orvel.dll)\n");
      return false;
    }
    if (!ChildRound(program, u"plugin", plugin)) {
      std::printf("host_cost: FAILED, the plug-in's first cycle did not reach the notification\n");
      return false;
    }
    ForgetReceived(agent);
    empties.push_back(empty);
    plugins.push_back(plugin);
    images.push_back(image);
  }
  const auto line = [&](const char* name, auto field, const char* format) {
    const double plugin = MedianOf(plugins, field);
    const double empty = MedianOf(empties, field);
    std::printf(format, name, plugin, empty, empty != 0 ? plugin / empty : 0.0, rounds);
  };
  line("host_cost_load_to_worker_start_ms", &Sample::startMs,
       "%s plugin %.3f empty_dll %.3f ratio %.1f (medians of %d fresh processes each)\n");
  line("host_cost_private_bytes_added", &Sample::privateBytes,
       "%s plugin %.0f empty_dll %.0f ratio %.1f (medians of %d fresh processes each, worker parked)\n");
  line("host_cost_working_set_added", &Sample::workingSetBytes,
       "%s plugin %.0f empty_dll %.0f ratio %.1f (medians of %d fresh processes each, worker parked)\n");
  std::printf(
      "host_cost_one_parked_thread private_bytes %.0f working_set %.0f (the empty DLL with its thread "
      "against without, medians)\n",
      MedianOf(empties, &Sample::privateBytes) - MedianOf(images, &Sample::privateBytes),
      MedianOf(empties, &Sample::workingSetBytes) - MedianOf(images, &Sample::workingSetBytes));
  return true;
}

}  // namespace orvel::bench
