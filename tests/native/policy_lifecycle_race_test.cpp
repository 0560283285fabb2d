// Execute and close messages from several host threads while the worker cycles without pause: every run
// sees one consistent settings value, and the object stays whole (meant for the ThreadSanitizer lane too).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "plugin/domainfun.h"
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

std::u16string Number(int n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// Each message carries its number in three places; a run that saw a mixture would find them differ.
MessageBuilder Numbered(int n) {
  return MessageBuilder::Execute()
      .FunctionId(static_cast<int16_t>(n))
      .Attribute(u"plcId", u"P" + Number(n))
      .Parameter(u"cycleTime", Number(n % 3 + 1))
      .Parameter(u"forcetime", Number(n))
      .Parameter(u"stepname", u"S" + Number(n));
}

TEST(PolicyLifecycleRace, ExecutesFromManyThreadsAndClosesRacingThem) {
  testing::FakePlatform platform;
  testing::CaptureBus bus;
  platform.onStopWait = [](uint32_t) { return false; };  // every step ends at once: the worker spins
  std::atomic<int> runs{0};
  std::atomic<int> mixed{0};
  auto* object =
      new Cdomainfun(platform, bus, [&](const policy::PolicySettings& settings, reregist::CycleServices&) {
        ++runs;
        if (settings.policyId.empty())
          return;
        const std::u16string n = settings.forceTime;
        if (settings.policyId != u"P" + n || settings.stepName != u"S" + n ||
            Number(settings.functionId) != n)
          ++mixed;
      });

  constexpr int kThreads = 4;
  constexpr int kMessages = 150;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kMessages; ++i) {
        ScriptedMessage message(Numbered(t * 1000 + i).Script());
        object->HandleMessage(message.AsHostMessage());
        object->GetPolicyFunctionId();
      }
    });
  }
  senders.emplace_back([&] {
    for (int i = 0; i < 20; ++i) {
      ScriptedMessage close(MessageBuilder::Close().Script());
      object->HandleMessage(close.AsHostMessage());
      std::this_thread::yield();
    }
  });
  for (std::thread& sender : senders)
    sender.join();

  ScriptedMessage close(MessageBuilder::Close().Script());
  object->HandleMessage(close.AsHostMessage());
  EXPECT_EQ(object->CurrentWorkerState(), Cdomainfun::WorkerState::kIdle);
  EXPECT_EQ(object->GetObjectId(), 0x201C501);
  object->Release();

  EXPECT_GT(runs.load(), 0);
  EXPECT_EQ(mixed.load(), 0);
  size_t executeLines = 0;
  for (const std::u16string& text : bus.Texts())
    executeLines += text == catalogue::kExecuting.format() ? 1 : 0;
  EXPECT_EQ(executeLines, static_cast<size_t>(kThreads * kMessages));
}

}  // namespace
}  // namespace orvel
