#include "tools/host_support/bus_call.h"

#include <type_traits>

#include "tools/host_support/log_format.h"

namespace orvel::sim {
namespace {

// The log line's va_list as it travelled among the variadic arguments: on 32-bit Windows a va_list is a
// pointer and travels as one; on the native lane's x86-64 it is an array type, which decays to a pointer
// to its element when passed on.
using PassedVaList = std::decay_t<va_list>;

std::u16string TextAt(const char16_t* text) {
  return text != nullptr ? std::u16string(text) : std::u16string();
}

}  // namespace

BusCall DecodeBusCall(int code, va_list args) {
  BusCall call;
  call.code = code;
  if (code == kBusIsLogEnabled || code == kBusWriteLog) {
    call.moduleId = va_arg(args, int32_t);
    call.level = va_arg(args, uint32_t);
  }
  if (code == kBusWriteLog) {
    const char* file = va_arg(args, const char*);
    call.file = file != nullptr ? file : "";
    call.line = va_arg(args, int);
    const auto* format = va_arg(args, const char16_t*);
    call.format = TextAt(format);
    call.text = FormatHostLine(format, va_arg(args, PassedVaList));
  } else if (code == kBusNotify) {
    call.values[0] = va_arg(args, int32_t);
    call.values[1] = va_arg(args, int32_t);
    call.values[2] = static_cast<int32_t>(reinterpret_cast<intptr_t>(va_arg(args, void*)));
    call.values[3] = va_arg(args, int32_t);
  }
  return call;
}

}  // namespace orvel::sim
