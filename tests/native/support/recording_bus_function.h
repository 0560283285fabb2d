// A real variadic bus function, as a host would hand over, that records what reaches it. One recorder per
// process: the bus function is process-wide.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "host/host_types.h"
#include "tools/host_support/bus_call.h"

namespace orvel::testing {

using sim::BusCall;

class RecordingBusFunction {
  static int Receive(const BusCall& call);

 public:
  static RecordingBusFunction& Instance();
  // The function to hand over: it records every call and answers 0x700003 with `logEnabled`, 259 with
  // `notifyAnswer` and anything else with 0.
  static constexpr BusFunction Function = &sim::BusFunctionOf<Receive>;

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
