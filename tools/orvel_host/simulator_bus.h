// The host's bus function as orvel-host plays it: it answers "log enabled" for every level, records each
// log line and framework notification in the order they arrive from any thread, and lets the driver wait
// for the end of a run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/host_types.h"

namespace orvel::sim {

struct BusEvent {
  enum class Kind { kLog, kNotification };
  Kind kind = Kind::kLog;
  uint32_t elapsedMs = 0;  // since the start of the run (SimulatorBus::StartRun)
  // kLog
  int32_t moduleId = 0;
  uint32_t level = 0;
  std::string file;
  int line = 0;
  std::u16string text;  // the line with its arguments filled in
  // kNotification
  uint32_t values[4] = {};
  int32_t answer = 0;
};

// How a run came to its end before close was sent.
enum class RunEnd { kNotified, kQuiet, kTimedOut };

class SimulatorBus {
 public:
  // The one recorder of the process (the bus function is a plain C function).
  static SimulatorBus& Instance();

  // The function handed to the plug-in through SetMainBusCall.
  BusFunction Function() const;
  void SetNotifyResult(int32_t answer);

  // The events recorded since the last call, in order.
  std::vector<BusEvent> TakeEvents();

  // Marks the start of a run: the notification and the quiet time are counted from here.
  void StartRun();
  // Waits until a notification came since StartRun and the log then stayed quiet briefly, or until no
  // event came for `quietMs`, or `timeoutMs` passed, counting from this call.
  RunEnd WaitForRunEnd(uint32_t quietMs, uint32_t timeoutMs);

  void Record(BusEvent event);
  int32_t NotifyResult();

 private:
  SimulatorBus();

  using Clock = std::chrono::steady_clock;
  Clock::time_point runStart_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<BusEvent> events_;
  Clock::time_point lastEvent_;
  bool notified_ = false;
  int32_t notifyResult_ = 0;
};

}  // namespace orvel::sim
