// A real variadic bus function, as a host would hand over, that records what reaches it. One recorder per
// process: the bus function is process-wide.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "host/host_types.h"

namespace orvel::testing {

struct BusCall {
  int code = 0;
  int32_t moduleId = 0;
  uint32_t level = 0;
  std::string file;
  int line = 0;
  std::u16string text;     // 0x700002: the formatted line
  int32_t values[4] = {};  // 259: the four values (the pointer as a number)
};

class BusRecorder {
 public:
  static BusRecorder& Instance();
  static int ORVEL_CDECL Function(int code, ...);

  std::vector<BusCall> Calls();
  std::vector<std::u16string> LogTexts();
  void Clear();

  bool logEnabled = true;
  int notifyAnswer = 0;

 private:
  std::mutex mutex_;
  std::vector<BusCall> calls_;
};

}  // namespace orvel::testing
