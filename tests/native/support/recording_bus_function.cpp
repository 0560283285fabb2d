#include "tests/native/support/recording_bus_function.h"

#include <cstdarg>

#include "tools/host_support/bus_va_list.h"
#include "tools/host_support/log_format.h"

namespace orvel::testing {

BusRecorder& BusRecorder::Instance() {
  static BusRecorder recorder;
  return recorder;
}

int ORVEL_CDECL BusRecorder::Function(int code, ...) {
  BusRecorder& self = Instance();
  BusCall call;
  call.code = code;
  va_list args;
  va_start(args, code);
  if (code == 0x700003 || code == 0x700002) {
    call.moduleId = va_arg(args, int32_t);
    call.level = va_arg(args, uint32_t);
  }
  if (code == 0x700002) {
    const char* file = va_arg(args, const char*);
    call.file = file != nullptr ? file : "";
    call.line = va_arg(args, int);
    const auto* format = va_arg(args, const char16_t*);
    host::PassedVaList lineArgs = va_arg(args, host::PassedVaList);
    call.text = host::FormatHostLine(format, lineArgs);
  } else if (code == 259) {
    call.values[0] = va_arg(args, int32_t);
    call.values[1] = va_arg(args, int32_t);
    call.values[2] = static_cast<int32_t>(reinterpret_cast<intptr_t>(va_arg(args, void*)));
    call.values[3] = va_arg(args, int32_t);
  }
  va_end(args);
  std::lock_guard<std::mutex> lock(self.mutex_);
  self.calls_.push_back(call);
  if (code == 0x700003)
    return self.logEnabled ? 1 : 0;
  return code == 259 ? self.notifyAnswer : 0;
}

std::vector<BusCall> BusRecorder::Calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::u16string> BusRecorder::LogTexts() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::u16string> texts;
  for (const auto& call : calls_) {
    if (call.code == 0x700002)
      texts.push_back(call.text);
  }
  return texts;
}

void BusRecorder::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

}  // namespace orvel::testing
