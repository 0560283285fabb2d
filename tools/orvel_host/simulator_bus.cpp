/*
 * Turns the bus calls of the plug-in into a list of timed events and a signal that a run is over.
 * Receive runs on the calling thread, fills an event and passes it to Record, which stamps it,
 * stores it and wakes the waiter. StartRun has to come before WaitForRunEnd, because the wait
 * judges by the flag and times that StartRun resets; one mutex guards all of that state.
 */
#include "tools/orvel_host/simulator_bus.h"

#include <algorithm>

#include "tools/host_support/bus_call.h"

namespace orvel::sim {
namespace {

// After the notification the cycle still writes its last line; the run counts as over once the log has
// been quiet this long.
constexpr uint32_t kAfterNotificationMs = 250;

int Receive(const BusCall& call) {
  SimulatorBus& recorder = SimulatorBus::Instance();
  if (call.code == kBusIsLogEnabled)
    return 1;
  BusEvent event;
  if (call.code == kBusWriteLog) {
    event.moduleId = call.moduleId;
    event.level = call.level;
    event.file = call.file;
    event.line = call.line;
    event.text = call.text;
  } else if (call.code == kBusNotify) {
    event.kind = BusEvent::Kind::kNotification;
    for (int i = 0; i < 4; ++i)
      event.values[i] = static_cast<uint32_t>(call.values[i]);
    event.answer = recorder.NotifyResult();
  } else {
    return 0;
  }
  // Copied out first, because the event is moved away on the next line; for a log line this is the
  // default 0.
  const int32_t answer = event.answer;
  recorder.Record(std::move(event));
  return answer;
}

}  // namespace

SimulatorBus& SimulatorBus::Instance() {
  static SimulatorBus recorder;
  return recorder;
}

SimulatorBus::SimulatorBus() : runStart_(Clock::now()), lastEvent_(runStart_) {}

BusFunction SimulatorBus::Function() const {
  return &BusFunctionOf<Receive>;
}

void SimulatorBus::SetNotifyResult(int32_t answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  notifyResult_ = answer;
}

int32_t SimulatorBus::NotifyResult() {
  std::lock_guard<std::mutex> lock(mutex_);
  return notifyResult_;
}

void SimulatorBus::Record(BusEvent event) {
  const Clock::time_point now = Clock::now();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // `now` is read before the lock is taken, so StartRun may have set a later start meanwhile;
    // without the max, the negative difference would wrap to a huge unsigned number.
    event.elapsedMs = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::max(now, runStart_) - runStart_).count());
    if (event.kind == BusEvent::Kind::kNotification)
      notified_ = true;
    events_.push_back(std::move(event));
    lastEvent_ = now;
  }
  changed_.notify_all();
}

std::vector<BusEvent> SimulatorBus::TakeEvents() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<BusEvent> taken;
  taken.swap(events_);
  return taken;
}

void SimulatorBus::StartRun() {
  std::lock_guard<std::mutex> lock(mutex_);
  notified_ = false;
  runStart_ = lastEvent_ = Clock::now();
}

RunEnd SimulatorBus::WaitForRunEnd(uint32_t quietMs, uint32_t timeoutMs) {
  using std::chrono::milliseconds;
  std::unique_lock<std::mutex> lock(mutex_);
  const Clock::time_point deadline = Clock::now() + milliseconds(timeoutMs);
  for (;;) {
    const Clock::time_point now = Clock::now();
    const milliseconds quiet(notified_ ? kAfterNotificationMs : quietMs);
    // With quietMs 2000 and a last event at 500 ms, the run ends as kQuiet at 2500 ms; after a
    // notification at 500 ms it ends as kNotified at 750 ms. This test precedes the deadline, so a
    // run that meets both counts as ended.
    if (now - lastEvent_ >= quiet)
      return notified_ ? RunEnd::kNotified : RunEnd::kQuiet;
    if (now >= deadline)
      return RunEnd::kTimedOut;
    // Sleeps until the earlier of the two limits; a new event moves lastEvent_ or shortens the
    // quiet time, so each wake-up recomputes both.
    changed_.wait_until(lock, std::min(deadline, lastEvent_ + quiet));
  }
}

}  // namespace orvel::sim
