// The policy object's lifecycle on the real orvel.dll, built with a short wait step, driven by table slot
// with scripted messages the way the agent delivers them.
#include <windows.h>

#include "tests/native/support/catalogue_text.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/unique_resource.h"
#include "tools/host_support/bus_call.h"
#include "tools/host_support/environment.h"
#include "tools/host_support/host_view.h"
#include "tools/host_support/loaded_plugin.h"
#include "tools/host_support/scripted_message.h"

namespace orvel {
namespace {

namespace catalogue = log_lines;

using namespace hostview;
using sim::MessageBuilder;
using sim::ScriptedMessage;
using Clock = std::chrono::steady_clock;

// Guards lines: the plug-in's worker may log from its own thread while the test's thread takes
// them.
std::mutex linesMutex;
std::vector<sim::BusCall> lines;

// Keeps log lines and drops other calls; the question whether logging is enabled is answered with
// 1.
int Receive(const sim::BusCall& call) {
  if (call.code == sim::kBusWriteLog) {
    std::lock_guard<std::mutex> lock(linesMutex);
    lines.push_back(call);
  }
  return call.code == sim::kBusIsLogEnabled ? 1 : 0;
}

std::vector<sim::BusCall> TakeLines() {
  std::lock_guard<std::mutex> lock(linesMutex);
  // Swapping under the lock empties the shared list in one step, so a line is handed out once;
  // SetUp uses this to throw away what an earlier test left.
  std::vector<sim::BusCall> taken;
  taken.swap(lines);
  return taken;
}

// The threads of this process, as the system lists them.
int ThreadCount() {
  platform::win32::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot)
    return -1;
  THREADENTRY32 entry{};
  // Thread32First fails unless dwSize holds the structure's size.
  entry.dwSize = sizeof(entry);
  int count = 0;
  for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry)) {
    // A thread snapshot covers the whole system, whatever process id was passed, so threads of
    // other processes are filtered out here.
    if (entry.th32OwnerProcessID == GetCurrentProcessId())
      ++count;
  }
  return count;
}

// Asks every 5 ms for up to 10 seconds, since a thread starts and ends a little apart from the
// call that caused it. The count must match exactly: a thread too many fails as well as one too
// few.
bool EventuallyThreads(int expected) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (ThreadCount() != expected) {
    if (Clock::now() > deadline)
      return false;
    Sleep(5);
  }
  return true;
}

int32_t Send(void* policy, const MessageBuilder& builder) {
  // The message lives only for this one call.
  ScriptedMessage message(builder.Script());
  return Call<int32_t>(policy, kHandleMessage, static_cast<void*>(message.AsHostMessage()));
}

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The function id 5 and the plcId P-1 come back in the tests, in the log line and from the
// object's own getters, so change them together.
MessageBuilder ExecuteWithCycle(const char16_t* cycleTime) {
  return MessageBuilder::Execute()
      .FunctionId(5)
      .Attribute(u"plcId", u"P-1")
      .Attribute(u"state", u"disable")
      .Parameter(u"cycleTime", cycleTime);
}

// One plug-in serves the whole suite, while each test gets its own policy object and its own base
// count of threads.
class Lifecycle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::wstring path = sim::EnvironmentValue(L"ORVEL_DLL");
    ASSERT_FALSE(path.empty()) << "ORVEL_DLL names the plug-in under test";
    plugin = new sim::LoadedPlugin(path, &sim::BusFunctionOf<Receive>);
    ASSERT_TRUE(plugin->Ready()) << plugin->Problem();
    create = plugin->Factory();
  }
  static void TearDownTestSuite() { delete plugin; }
  void SetUp() override {
    TakeLines();
    // Counted before the object exists, so that a test can expect baseThreads + 1 with a worker
    // and baseThreads without one.
    baseThreads = ThreadCount();
    policy = create(0x201C5);
    ASSERT_NE(policy, nullptr);
  }
  void TearDown() override {
    // A test that releases the object itself sets policy to null, or it would be released twice.
    if (policy != nullptr)
      Call<int32_t>(policy, kRelease);
  }

  static sim::LoadedPlugin* plugin;
  static CreateFunPluginFn create;
  void* policy = nullptr;
  int baseThreads = 0;
};
sim::LoadedPlugin* Lifecycle::plugin = nullptr;
CreateFunPluginFn Lifecycle::create = nullptr;

TEST_F(Lifecycle, OpenExecuteAndCloseWriteTheirLines) {
  EXPECT_EQ(Send(policy, MessageBuilder::Open()), 0);
  EXPECT_EQ(Send(policy, ExecuteWithCycle(u"0")), 0);
  EXPECT_EQ(Send(policy, MessageBuilder::Close()), 0);
  EXPECT_EQ(Send(policy, MessageBuilder::WithCode(5)), 0);
  EXPECT_EQ(Send(policy, MessageBuilder::WithoutCode()), 0);

  const std::vector<sim::BusCall> seen = TakeLines();
  // Five messages give four lines: execute writes two, while code 5 and the message without a code
  // are answered with 0 and write nothing.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].text, catalogue::kOpened.format());
  EXPECT_EQ(seen[1].text, catalogue::kExecuting.format());
  EXPECT_EQ(seen[2].text, u"域信息重新注册策略-plcId-P-1-funid-5l");
  EXPECT_EQ(seen[3].text, catalogue::kClosed.format());
  for (size_t i : {0u, 1u, 3u}) {
    EXPECT_EQ(seen[i].level, 0x10000u) << i;
    EXPECT_EQ(seen[i].file, ".\\domainfun.cpp") << i;
  }
  EXPECT_EQ(seen[2].level, 0x10001u);
}

TEST_F(Lifecycle, ExecuteSetsTheObjectIdAndASecondExecuteStartsNoSecondWorker) {
  EXPECT_EQ(Call<int32_t>(policy, kGetObjectId), -1);
  Send(policy, ExecuteWithCycle(u"60"));
  EXPECT_EQ(Call<int32_t>(policy, kGetObjectId), 0x201C501);
  EXPECT_EQ(Call<int32_t>(policy, kGetPluginId), 0x201C501);
  EXPECT_EQ(std::wstring(Call<const wchar_t*>(policy, kGetPolicyIdText)), L"P-1");
  EXPECT_EQ(Call<int16_t>(policy, kGetPolicyFunctionId), 5);
  EXPECT_TRUE(EventuallyThreads(baseThreads + 1)) << "one worker";

  // The second execute finds the first worker still waiting.
  Send(policy, ExecuteWithCycle(u"30"));
  Sleep(300);  // longer than one wait step: a second worker would show by now
  EXPECT_EQ(ThreadCount(), baseThreads + 1) << "still one worker";

  Send(policy, MessageBuilder::Close());
  EXPECT_TRUE(EventuallyThreads(baseThreads)) << "close leaves no worker behind";
}

TEST_F(Lifecycle, CloseWhileTheWorkerSleepsReturnsPromptly) {
  // Each run: a fresh object whose worker is in its wait (60 steps of 200 ms), then close.
  std::vector<double> latencies;
  // The fixture's own object never gets an execute here, so the count falls back to baseThreads
  // after each close.
  for (int run = 0; run < 5; ++run) {
    void* object = create(0x201C5);
    ASSERT_NE(object, nullptr);
    Send(object, ExecuteWithCycle(u"60"));
    Sleep(100);
    const auto start = Clock::now();
    Send(object, MessageBuilder::Close());
    latencies.push_back(Milliseconds(Clock::now() - start));
    EXPECT_TRUE(EventuallyThreads(baseThreads));
    Call<int32_t>(object, kRelease);
  }
  std::sort(latencies.begin(), latencies.end());
  // Five sorted values put the median at index 2. Its limit of 1000 ms is five wait steps of 200
  // ms; the slowest run gets 2500 ms, so that one slow moment of the machine does not fail the
  // test.
  const double median = latencies[latencies.size() / 2];
  std::printf("close latency while sleeping: median %.2f ms (min %.2f, max %.2f)\n", median,
              latencies.front(), latencies.back());
  EXPECT_LT(median, 1000.0);
  EXPECT_LT(latencies.back(), 2500.0);
}

TEST_F(Lifecycle, ReleaseWithoutCloseStopsTheWorker) {
  Send(policy, ExecuteWithCycle(u"60"));
  ASSERT_TRUE(EventuallyThreads(baseThreads + 1));
  const auto start = Clock::now();
  EXPECT_EQ(Call<int32_t>(policy, kRelease), 0);
  // Release answered 0, so TearDown must not touch the object.
  policy = nullptr;
  EXPECT_LT(Milliseconds(Clock::now() - start), 2500.0);
  EXPECT_TRUE(EventuallyThreads(baseThreads));
  // No close message was sent, so the worker has to stop without the line that close writes.
  for (const sim::BusCall& line : TakeLines())
    EXPECT_NE(line.text, catalogue::kClosed.format());
}

}  // namespace
}  // namespace orvel
