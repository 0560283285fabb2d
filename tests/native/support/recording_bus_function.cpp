#include "tests/native/support/recording_bus_function.h"

namespace orvel::testing {

BusRecorder& BusRecorder::Instance() {
  static BusRecorder recorder;
  return recorder;
}

int BusRecorder::Receive(const BusCall& call) {
  BusRecorder& self = Instance();
  std::lock_guard<std::mutex> lock(self.mutex_);
  self.calls_.push_back(call);
  if (call.code == host::kBusIsLogEnabled)
    return self.logEnabled ? 1 : 0;
  return call.code == host::kBusNotify ? self.notifyAnswer : 0;
}

std::vector<BusCall> BusRecorder::Calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::u16string> BusRecorder::LogTexts() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::u16string> texts;
  for (const auto& call : calls_) {
    if (call.code == host::kBusWriteLog)
      texts.push_back(call.text);
  }
  return texts;
}

void BusRecorder::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

}  // namespace orvel::testing
