/*
 * Numbers and records the calls of one run, and makes the chosen one fail, wait or kill the
 * process. A call passes through Enter, which settles its fate, and then Leave, which can park it
 * on the condition variable until CloseWaits or ReleaseHeld sets released_. All state sits under
 * one mutex, and the flags only go from false to true, so a plan serves a single run.
 */
#include "tests/native/support/call_plan.h"

#include <algorithm>
#include <chrono>

#include "tests/native/support/policy_worker_harness.h"

namespace orvel::testing {

void CallPlan::Arrange(size_t index, AtCall what) {
  std::lock_guard<std::mutex> lock(mutex_);
  arrangedIndex_ = index;
  arranged_ = what;
}

// Needs mutex_ held by the caller. Until WorkerStarted has stored an id the answer is false.
bool CallPlan::OnWorker() const {
  return worker_ && *worker_ == std::this_thread::get_id();
}

CallPlan::Entered CallPlan::Enter(std::string name, CallKind kind) {
  // Copied under the lock but called after it: a kill that ends or parks this thread without
  // unwinding would otherwise leave mutex_ locked for the other threads.
  std::function<void()> killNow;
  Entered entered{};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entered.index = calls_.size();
    // Must come before the push below, which moves the name away.
    if (gaveUp_)
      afterGiveUp_.push_back(name);
    calls_.push_back({std::move(name), kind, OnWorker()});
    // An empty arrangedIndex_ equals no index, so a clean run never gets in here.
    if (arrangedIndex_ == entered.index) {
      arrangedReached_ = true;
      entered.fails = arranged_ == AtCall::kFail && kind != CallKind::kInfallible;
      if (arranged_ == AtCall::kKillBefore)
        killNow = kill;
    }
  }
  if (killNow)
    killNow();
  return entered;
}

void CallPlan::Leave(const Entered& call) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (arrangedIndex_ == call.index && arranged_ == AtCall::kKillAfter) {
    const std::function<void()> killNow = kill;
    lock.unlock();
    killNow();
  }
  if (arrangedIndex_ != call.index ||
      (arranged_ != AtCall::kCloseReturnsAtOnce && arranged_ != AtCall::kCloseOutlastsBound))
    return;
  held_ = true;
  changed_.notify_all();
  // There is no time limit here, so a held call stays until released_ is set. CloseWaits releases
  // only a call it already finds held, which is why a test waits for AwaitHeld before it sends
  // close.
  changed_.wait(lock, [&] { return released_; });
}

void CallPlan::WorkerLaunched() {
  std::lock_guard<std::mutex> lock(mutex_);
  launched_ = true;
}

void CallPlan::WorkerStarted() {
  std::lock_guard<std::mutex> lock(mutex_);
  worker_ = std::this_thread::get_id();
}

void CallPlan::Raise(bool& flag) {
  std::lock_guard<std::mutex> lock(mutex_);
  flag = true;
  changed_.notify_all();
}

void CallPlan::WorkerWaits() {
  Raise(workerWaits_);
}

void CallPlan::WorkerEnded() {
  Raise(workerEnded_);
}

bool CallPlan::CloseWaits(uint32_t boundMs, const std::function<bool(uint32_t)>& waitForExit) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_ && !released_) {
      if (arranged_ == AtCall::kCloseOutlastsBound) {
        closeGaveUp_ = true;  // the held call takes longer than the bound
        return false;
      }
      released_ = true;  // close has come: the call returns at once
      changed_.notify_all();
    }
  }
  const auto generous = std::chrono::duration_cast<std::chrono::milliseconds>(kGenerousWait).count();
  // Runs without the lock, because the worker still needs it for Enter, Leave and WorkerEnded on
  // its way out.
  const bool ended = waitForExit(std::max<uint32_t>(boundMs, static_cast<uint32_t>(generous)));
  if (!ended) {
    std::lock_guard<std::mutex> lock(mutex_);
    closeGaveUp_ = true;
  }
  return ended;
}

bool CallPlan::AwaitHeld() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The worker's wait or end also wakes this, so a run that never reaches the arranged call gives
  // false without using up the whole time.
  changed_.wait_for(lock, kGenerousWait, [&] { return held_ || workerWaits_ || workerEnded_; });
  return held_;
}

bool CallPlan::AwaitWorker(const std::function<bool()>& reached) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !launched_ || changed_.wait_for(lock, kGenerousWait, reached);
}

bool CallPlan::AwaitRunOver() {
  return AwaitWorker([&] { return workerWaits_ || workerEnded_; });
}

bool CallPlan::AwaitWorkerEnded() {
  return AwaitWorker([&] { return workerEnded_; });
}

void CallPlan::ReleaseHeld() {
  Raise(released_);
}

void CallPlan::MarkGaveUp() {
  std::lock_guard<std::mutex> lock(mutex_);
  gaveUp_ = true;
}

std::vector<RecordedCall> CallPlan::Calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::string> CallPlan::CallsAfterGiveUp() {
  std::lock_guard<std::mutex> lock(mutex_);
  return afterGiveUp_;
}

bool CallPlan::WorkerWasStarted() {
  std::lock_guard<std::mutex> lock(mutex_);
  return launched_;
}

bool CallPlan::CloseGaveUp() {
  std::lock_guard<std::mutex> lock(mutex_);
  return closeGaveUp_;
}

bool CallPlan::ArrangedCallReached() {
  std::lock_guard<std::mutex> lock(mutex_);
  return arrangedReached_;
}

}  // namespace orvel::testing
