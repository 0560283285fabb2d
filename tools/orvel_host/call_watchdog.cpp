/*
 * Reports a call that outlasts its time limit, from a thread of its own. A Call object sets the
 * name and deadline when built and clears the name when destroyed, waking the thread both times.
 * There is one slot, and an empty name means no call is running, so calls must be named and must
 * not overlap.
 */
#include "tools/orvel_host/call_watchdog.h"

namespace orvel::sim {

CallWatchdog::CallWatchdog(uint32_t timeoutMs, std::function<void(const std::string&)> expired)
    : timeout_(timeoutMs), expired_(std::move(expired)), thread_([this] { Watch(); }) {}

CallWatchdog::~CallWatchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::string CallWatchdog::CurrentCall() {
  std::lock_guard<std::mutex> lock(mutex_);
  return call_;
}

CallWatchdog::Call::Call(CallWatchdog& watchdog, std::string name) : watchdog_(watchdog) {
  {
    std::lock_guard<std::mutex> lock(watchdog_.mutex_);
    watchdog_.call_ = std::move(name);
    watchdog_.deadline_ = Clock::now() + watchdog_.timeout_;
  }
  watchdog_.changed_.notify_all();
}

CallWatchdog::Call::~Call() {
  {
    std::lock_guard<std::mutex> lock(watchdog_.mutex_);
    watchdog_.call_.clear();
  }
  watchdog_.changed_.notify_all();
}

void CallWatchdog::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (call_.empty()) {
      changed_.wait(lock);
      continue;
    }
    if (Clock::now() >= deadline_) {
      const std::string call = call_;
      // Released first so that the callback can use CurrentCall without deadlock. The thread then
      // ends, so a watchdog reports at most one call.
      lock.unlock();
      expired_(call);
      return;
    }
    changed_.wait_until(lock, deadline_);
  }
}

}  // namespace orvel::sim
