// Repeated close and execute on one policy object whose cycle is stuck in a request that does not return
// until the test lets it: the abandoned workers stop at the process's bound, and once one of them ends the
// next execute starts a worker again. The same scenario runs on the native lane (fake platform) and under
// Wine (the Windows platform, real threads).
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "plugin/abandoned_workers.h"
#include "plugin/domainfun.h"
#include "tests/native/support/capture_bus.h"
#include "tests/native/support/catalogue_text.h"
#include "tests/native/support/policy_worker_harness.h"
#include "tools/host_support/scripted_message.h"

namespace orvel::testing {

// Every run stays inside its call until the test returns it; runs are returned in the order they came.
class HungRequests {
 public:
  CycleFunction Function() {
    return [this](const policy::PolicySettings&, reregist::CycleServices&) {
      std::unique_lock<std::mutex> lock(mutex_);
      const int ticket = entered_++;
      changed_.notify_all();
      changed_.wait(lock, [&] { return ticket < returned_; });
    };
  }
  bool AwaitEntered(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGenerousWait, [&] { return entered_ >= count; });
  }
  int Entered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entered_;
  }
  void ReturnOldest() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++returned_;
    changed_.notify_all();
  }
  void ReturnAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    returned_ = entered_ + (1 << 20);
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  int returned_ = 0;
};

inline constexpr const char16_t* kBoundReachedLine = log_lines::kAbandonedWorkersAtBound.format();

// `threads` counts the threads of this process. Takes kAbandonedWorkerBound closes of 3000 ms each. Wants
// a process of its own: threads of earlier tests would move the count.
inline void CheckAbandonedWorkerBound(platform::Platform& platform, const std::function<int()>& threads) {
  using sim::MessageBuilder;
  using sim::ScriptedMessage;
  using State = Cdomainfun::WorkerState;

  CaptureBus bus;
  HungRequests hung;
  CycleCopies copies;

  const auto boundLines = [&] {
    int count = 0;
    for (const std::u16string& text : bus.Texts())
      count += text == kBoundReachedLine ? 1 : 0;
    return count;
  };
  const auto send = [](Cdomainfun& object, const MessageBuilder& builder) {
    ScriptedMessage message(builder.Script());
    object.HandleMessage(message.AsHostMessage());
  };
  const auto execute = [](const std::u16string& policyId) {
    return MessageBuilder::Execute().Attribute(u"plcId", policyId).Parameter(u"cycleTime", u"60");
  };

  ASSERT_TRUE(Eventually([] { return AbandonedWorkersAlive() == 0; })) << "no abandoned worker is left over";
  // A runtime may start a helper thread of its own with the first thread a program makes (ThreadSanitizer
  // does): one thread started and joined first keeps that out of the count.
  std::thread([] {}).join();
  const int baseline = threads();
  auto* object = new Cdomainfun(platform, bus, copies.Track(hung.Function()));
  for (int worker = 1; worker <= kAbandonedWorkerBound; ++worker) {
    send(*object, execute(u"P-stuck"));
    ASSERT_TRUE(hung.AwaitEntered(worker));
    send(*object, MessageBuilder::Close());
    ASSERT_EQ(object->CurrentWorkerState(), State::kIdle);
  }
  EXPECT_EQ(AbandonedWorkersAlive(), kAbandonedWorkerBound);
  EXPECT_EQ(threads(), baseline + kAbandonedWorkerBound);
  EXPECT_EQ(boundLines(), 0);

  // At the bound an execute refreshes the settings, logs one line and starts no worker.
  const std::u16string refreshed[] = {u"P-1", u"P-2", u"P-3"};
  for (const std::u16string& policyId : refreshed) {
    send(*object, execute(policyId));
    EXPECT_EQ(object->CurrentWorkerState(), State::kIdle);
    EXPECT_EQ(reinterpret_cast<const char16_t*>(object->GetPolicyIdText()), policyId);
    send(*object, MessageBuilder::Close());
  }
  EXPECT_EQ(boundLines(), 3);
  EXPECT_EQ(hung.Entered(), kAbandonedWorkerBound) << "no worker ran";
  EXPECT_EQ(threads(), baseline + kAbandonedWorkerBound);

  // One stuck request returns: its worker ends silently and the next execute starts a worker again.
  hung.ReturnOldest();
  EXPECT_TRUE(Eventually([&] {
    return AbandonedWorkersAlive() == kAbandonedWorkerBound - 1 &&
           threads() == baseline + kAbandonedWorkerBound - 1;
  }));
  send(*object, execute(u"P-again"));
  EXPECT_TRUE(hung.AwaitEntered(kAbandonedWorkerBound + 1));
  EXPECT_EQ(object->CurrentWorkerState(), State::kRunning);
  EXPECT_EQ(boundLines(), 3);
  EXPECT_EQ(threads(), baseline + kAbandonedWorkerBound);

  // Every request returns: the live worker stops at close, the abandoned ones end by themselves.
  hung.ReturnAll();
  send(*object, MessageBuilder::Close());
  EXPECT_EQ(object->Release(), 0);
  EXPECT_TRUE(Eventually([&] { return copies.AllGone() && threads() == baseline; }));
  EXPECT_EQ(AbandonedWorkersAlive(), 0);
}

}  // namespace orvel::testing
