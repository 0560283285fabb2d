/*
 * Turns the plug-in's bus calls into timed events and tells a waiting host when a run is over. The
 * bus function has no context argument, so it reaches the recorder through one process-wide
 * instance. One mutex guards the events, the notification answer and the run's times, and Record
 * wakes the waiter after each event. StartRun has to come before the work it measures, with
 * WaitForRunEnd after it.
 */
#include "tools/orvel_host/bus_recorder.h"

#include <algorithm>
#include <cstdarg>

#include "tools/host_support/bus_va_list.h"
#include "tools/host_support/log_format.h"

namespace orvel::host {
namespace {

constexpr int kIsLogEnabled = 0x700003;
constexpr int kWriteLog = 0x700002;
constexpr int kNotify = 259;
// After the notification the cycle still writes its last line; the run counts as over once the log has
// been quiet this long.
constexpr uint32_t kAfterNotificationMs = 250;

// Variadic arguments carry no types, so each branch has to read them in the caller's order and
// widths. An unknown code reads none and returns 0.
int ORVEL_CDECL HostBusFunction(int code, ...) {
  BusRecorder& recorder = BusRecorder::Instance();
  va_list args;
  va_start(args, code);
  int result = 0;
  if (code == kIsLogEnabled) {
    // Enables each level asked about; the query itself is not recorded.
    result = 1;
  } else if (code == kWriteLog) {
    BusEvent event;
    event.moduleId = va_arg(args, int32_t);
    event.level = va_arg(args, uint32_t);
    const char* file = va_arg(args, const char*);
    event.file = file != nullptr ? file : "";
    event.line = va_arg(args, int);
    const auto* format = va_arg(args, const char16_t*);
    // The caller's argument list arrives as a single argument and is valid only during this call,
    // so the text is rendered now.
    event.text = FormatHostLine(format, va_arg(args, PassedVaList));
    recorder.Record(std::move(event));
  } else if (code == kNotify) {
    BusEvent event;
    event.kind = BusEvent::Kind::kNotification;
    for (uint32_t& value : event.values)
      value = va_arg(args, uint32_t);
    result = event.answer = recorder.NotifyResult();
    recorder.Record(std::move(event));
  }
  va_end(args);
  return result;
}

}  // namespace

BusRecorder& BusRecorder::Instance() {
  static BusRecorder recorder;
  return recorder;
}

BusRecorder::BusRecorder() : runStart_(Clock::now()), lastEvent_(runStart_) {}

BusFunction BusRecorder::Function() const {
  return &HostBusFunction;
}

void BusRecorder::SetNotifyResult(int32_t answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  notifyResult_ = answer;
}

int32_t BusRecorder::NotifyResult() {
  std::lock_guard<std::mutex> lock(mutex_);
  return notifyResult_;
}

void BusRecorder::Record(BusEvent event) {
  const Clock::time_point now = Clock::now();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // `now` was read before the lock, so StartRun may have moved runStart_ past it; max() makes
    // that 0 ms instead of a negative value wrapped to a huge unsigned one.
    event.elapsedMs = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::max(now, runStart_) - runStart_).count());
    if (event.kind == BusEvent::Kind::kNotification)
      notified_ = true;
    events_.push_back(std::move(event));
    lastEvent_ = now;
  }
  changed_.notify_all();
}

std::vector<BusEvent> BusRecorder::TakeEvents() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<BusEvent> taken;
  taken.swap(events_);
  return taken;
}

void BusRecorder::StartRun() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Events stay stored across runs until TakeEvents removes them; only the flag and the times
  // start again.
  notified_ = false;
  runStart_ = lastEvent_ = Clock::now();
}

RunEnd BusRecorder::WaitForRunEnd(uint32_t quietMs, uint32_t timeoutMs) {
  using std::chrono::milliseconds;
  std::unique_lock<std::mutex> lock(mutex_);
  const Clock::time_point deadline = Clock::now() + milliseconds(timeoutMs);
  for (;;) {
    const Clock::time_point now = Clock::now();
    const milliseconds quiet(notified_ ? kAfterNotificationMs : quietMs);
    // With quietMs 1000, a notification at 300 ms ends the run at 550 ms, but a line at 400 ms
    // moves that to 650 ms. Without any event the quiet time counts from StartRun.
    if (now - lastEvent_ >= quiet)
      return notified_ ? RunEnd::kNotified : RunEnd::kQuiet;
    if (now >= deadline)
      return RunEnd::kTimedOut;
    // Each recorded event wakes this wait early, and the loop works out the quiet time afresh.
    changed_.wait_until(lock, std::min(deadline, lastEvent_ + quiet));
  }
}

}  // namespace orvel::host
