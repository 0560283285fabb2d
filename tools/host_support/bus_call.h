// The host's side of the bus: what one call of the bus function carries, read back out of its variadic
// arguments. The plug-in calls `int __cdecl bus(int code, ...)` with
//   0x700003 (is logging enabled): moduleId, level
//   0x700002 (a log line):         moduleId, level, file, line, format, va_list of the format's arguments
//   259 (the framework notification): four values, the third a pointer
// Every host-side bus function of ours (the tests', orvel-host's, the Windows benchmark's) reads its calls
// here; only the MSVC-mode host of tools/msvc_abi, which has no C++ library, reads them on its own.
//
//   int Receive(const orvel::sim::BusCall& call) { ...; return answer; }
//   handover->SetMainBusCall(&orvel::sim::BusFunctionOf<Receive>);
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "host/host_types.h"

namespace orvel::sim {

constexpr int kBusIsLogEnabled = 0x700003;
constexpr int kBusWriteLog = 0x700002;
constexpr int kBusNotify = 259;

struct BusCall {
  int code = 0;
  // kBusIsLogEnabled and kBusWriteLog.
  int32_t moduleId = 0;
  uint32_t level = 0;
  // kBusWriteLog.
  std::string file;  // as passed (".\reregist\cycle.cpp"); empty for a null pointer
  int line = 0;
  std::u16string format;  // as passed; empty for a null pointer
  std::u16string text;    // the format with its arguments filled in (sim::FormatHostLine)
  // kBusNotify: the four values, the pointer as a number (its low 32 bits on a 64-bit lane).
  int32_t values[4] = {};
};

// The call with `code`, its further arguments in `args` (started after the code). Codes other than the
// three above carry nothing that is read.
[[nodiscard]] BusCall DecodeBusCall(int code, va_list args);

// A bus function to hand to the plug-in: it decodes each call and answers what `Receive` answers.
template <int (*Receive)(const BusCall&)>
int ORVEL_CDECL BusFunctionOf(int code, ...) {
  va_list args;
  va_start(args, code);
  const BusCall call = DecodeBusCall(code, args);
  va_end(args);
  return Receive(call);
}

}  // namespace orvel::sim
