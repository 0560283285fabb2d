// Test doubles for the policy object's worker: a clock whose one-minute steps pass only when the test lets
// them, and a cycle that records the settings of every run. Both are safe to use from the worker thread
// and the test's thread at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "plugin/policy_task.h"
#include "policy/policy_settings.h"

namespace orvel::testing {

constexpr auto kGenerousWait = std::chrono::seconds(10);

// Install with `platform.onStopWait = clock.Hook()` before the worker starts. Each wait step enters the
// clock and stays there until the test passes it (or opens the clock for good); it never counts as a
// signalled stop event, so only the stop request ends a worker that waits on it.
class GatedClock {
 public:
  std::function<bool(uint32_t)> Hook() {
    return [this](uint32_t timeoutMs) { return Wait(timeoutMs); };
  }

  // True once the worker has entered its `count`-th wait step (counting from 1).
  bool AwaitEntered(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGenerousWait, [&] { return entered_ >= count; });
  }
  // Lets `count` more steps end.
  void Pass(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    allowed_ += count;
    changed_.notify_all();
  }
  // Every step ends at once from now on (before a close, so the worker can reach its stop check).
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  int Entered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entered_;
  }
  std::vector<uint32_t> Timeouts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeouts_;
  }

 private:
  bool Wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++entered_;
    timeouts_.push_back(timeoutMs);
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_ || passed_ < allowed_; });
    ++passed_;
    return false;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  int passed_ = 0;
  int allowed_ = 0;
  bool open_ = false;
  std::vector<uint32_t> timeouts_;
};

struct CycleRun {
  policy::PolicySettings settings;
  int stepsBefore;  // wait steps the clock had seen when the run began
  std::thread::id thread;
};

// The cycle the worker runs, in place of the re-registration cycle.
class CycleRecorder {
 public:
  explicit CycleRecorder(GatedClock* clock = nullptr) : clock_(clock) {}

  CycleFunction Function() {
    return [this](const policy::PolicySettings& settings, reregist::CycleServices& services) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        runs_.push_back({settings, clock_ != nullptr ? clock_->Entered() : 0, std::this_thread::get_id()});
        changed_.notify_all();
      }
      if (onRun)
        onRun(settings, services);
    };
  }

  // Called on the worker after each run is recorded; may block or throw. Set before the worker starts.
  CycleFunction onRun;

  bool AwaitRuns(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGenerousWait, [&] { return runs_.size() >= count; });
  }
  std::vector<CycleRun> Runs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return runs_;
  }

 private:
  GatedClock* clock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CycleRun> runs_;
};

// A flag one thread raises once and others wait for.
class Signal {
 public:
  void Raise() {
    std::lock_guard<std::mutex> lock(mutex_);
    raised_ = true;
    changed_.notify_all();
  }
  // True once raised; false when a generous time passed first.
  bool Await() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGenerousWait, [&] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// Tells when every task and worker that copied a cycle function has let go of it: only then may the
// test's doubles that the cycle reaches go.
class CycleCopies {
 public:
  CycleFunction Track(CycleFunction cycle) {
    auto token = std::make_shared<int>(0);
    alive_ = token;
    return
        [token, cycle = std::move(cycle)](const policy::PolicySettings& settings,
                                          reregist::CycleServices& services) { cycle(settings, services); };
  }
  bool AllGone() const { return alive_.expired(); }

 private:
  std::weak_ptr<int> alive_;
};

// Polls `condition` until it holds or a generous time has passed.
inline bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace orvel::testing
