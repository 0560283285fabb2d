/*
 * Keeps one process-wide list of bus calls, which the static Receive reaches through Instance()
 * since it has no object of its own. Recording, reading and clearing share one mutex, and readers
 * get copies, so calls may still arrive meanwhile. Calls stay listed until Clear, across tests
 * too.
 */
#include "tests/native/support/recording_bus_function.h"

namespace orvel::testing {

RecordingBusFunction& RecordingBusFunction::Instance() {
  static RecordingBusFunction recorder;
  return recorder;
}

int RecordingBusFunction::Receive(const BusCall& call) {
  RecordingBusFunction& self = Instance();
  std::lock_guard<std::mutex> lock(self.mutex_);
  self.calls_.push_back(call);
  if (call.code == sim::kBusIsLogEnabled)
    return self.logEnabled ? 1 : 0;
  return call.code == sim::kBusNotify ? self.notifyAnswer : 0;
}

std::vector<BusCall> RecordingBusFunction::Calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::u16string> RecordingBusFunction::LogTexts() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::u16string> texts;
  for (const auto& call : calls_) {
    if (call.code == sim::kBusWriteLog)
      texts.push_back(call.text);
  }
  return texts;
}

void RecordingBusFunction::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

}  // namespace orvel::testing
