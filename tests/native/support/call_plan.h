// The calls one run makes through the platform and into the agent's libraries, numbered in the order they
// come, and what the run meets at one chosen call: the call fails; close arrives while the call runs (the
// call returns as soon as close waits, or only after close has given up); or the process is killed as the
// call begins or just after it took effect. The swept platform and the agent doubles report every call
// here, so a clean run lists the points that a sweep then visits one by one.
//
// It is also the run's clock for close: close's wait for the worker ends when the plan says the close
// bound has passed, never after real milliseconds, so a sweep of many points takes no wall time for it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvel::testing {

enum class CallKind {
  kOther,
  // A call that changes the record file.
  kRecordWrite,
  // A call the interface gives no failure (the clock, the case-blind comparison, the debugger channel):
  // close and the kill still come at it, but it never fails.
  kInfallible,
};

struct RecordedCall {
  std::string name;  // the function with what tells its calls apart, e.g. "ReadProfileString(crc)"
  CallKind kind;
  bool onWorker;  // made on the policy worker's thread
};

enum class AtCall {
  kFail,
  kCloseReturnsAtOnce,
  kCloseOutlastsBound,
  kKillBefore,  // the process dies as the call begins
  kKillAfter,   // the process dies once the call has taken effect, before it returns
};

class CallPlan {
 public:
  // At the call numbered `index` (from 0), `what`. Without it the run is clean.
  void Arrange(size_t index, AtCall what);
  // What kills the process at a call chosen for the kill; it must not return.
  std::function<void()> kill;

  struct Entered {
    size_t index;
    bool fails;
  };
  // Reported by the swept platform and the agent doubles when a call begins; a call chosen for the kill
  // does not come back.
  [[nodiscard]] Entered Enter(std::string name, CallKind kind);
  // Reported when a call that went through has done its work, before it returns: a call chosen for close
  // stays here until close has waited (it returns at once) or given up (it outlasts the bound).
  void Leave(const Entered& call);

  // The swept platform reports a worker thread it started; the worker itself reports its start (before
  // anything else), its first wait between cycles, and its end (after it let go of what it held).
  void WorkerLaunched();
  void WorkerStarted();
  void WorkerWaits();
  void WorkerEnded();

  // Close's wait for the worker, at most `boundMs` on the plan's clock: true when the worker ended in time.
  // Unless close is to outlast the bound, the worker gets a generous real time to end.
  [[nodiscard]] bool CloseWaits(uint32_t boundMs, const std::function<bool(uint32_t)>& waitForExit);

  // For the test's thread. Each waits a generous time; false when that passed first.
  [[nodiscard]] bool AwaitHeld();
  // Until the worker waits for its next cycle, or has ended, or, when no worker started, at once.
  [[nodiscard]] bool AwaitRunOver();
  [[nodiscard]] bool AwaitWorkerEnded();
  // Lets a call go that is held past close's give-up.
  void ReleaseHeld();
  // From now on every call that begins is one that close's give-up should have stopped.
  void MarkGaveUp();

  std::vector<RecordedCall> Calls();
  [[nodiscard]] std::vector<std::string> CallsAfterGiveUp();
  [[nodiscard]] bool WorkerWasStarted();
  [[nodiscard]] bool CloseGaveUp();
  [[nodiscard]] bool ArrangedCallReached();

 private:
  bool OnWorker() const;
  void Raise(bool& flag);
  // Until `reached` holds (asked with the lock held), at once when no worker was started.
  bool AwaitWorker(const std::function<bool()>& reached);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedCall> calls_;
  std::optional<size_t> arrangedIndex_;
  AtCall arranged_ = AtCall::kFail;
  bool arrangedReached_ = false;
  bool launched_ = false;
  std::optional<std::thread::id> worker_;
  bool workerWaits_ = false;
  bool workerEnded_ = false;
  bool held_ = false;
  bool released_ = false;
  bool closeGaveUp_ = false;
  bool gaveUp_ = false;
  std::vector<std::string> afterGiveUp_;
};

}  // namespace orvel::testing
