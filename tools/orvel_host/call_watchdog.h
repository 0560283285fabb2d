// Bounds every call into the plug-in: a call that has not returned after the timeout ends the process
// through a handler that reports it, because nothing else can get a thread back from a hung plug-in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orvel::sim {

class CallWatchdog {
 public:
  // `expired` runs on the watchdog's own thread with the name of the call that overran; it must end the
  // process.
  CallWatchdog(uint32_t timeoutMs, std::function<void(const std::string& call)> expired);
  ~CallWatchdog();
  CallWatchdog(const CallWatchdog&) = delete;
  CallWatchdog& operator=(const CallWatchdog&) = delete;

  // The call in progress, for a crash report; empty between calls.
  std::string CurrentCall();

  // One watched call, from construction to destruction.
  class Call {
   public:
    Call(CallWatchdog& watchdog, std::string name);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

   private:
    CallWatchdog& watchdog_;
  };

 private:
  using Clock = std::chrono::steady_clock;
  void Watch();

  const std::chrono::milliseconds timeout_;
  const std::function<void(const std::string&)> expired_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string call_;
  Clock::time_point deadline_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orvel::sim
