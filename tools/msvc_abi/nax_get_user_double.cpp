// A double of the agent's user-lookup library "NAXGetUserDll.dll" built by clang in MSVC mode. The host
// scripts it and reads what it received through UserLookupDoubleControl (double_control.h).
#include "tools/msvc_abi/double_control.h"
#include "tools/msvc_abi/freestanding.h"

namespace {

constexpr int kBufferSize = 512;

msvc_abi::UserLookupControl control;

}  // namespace

extern "C" {

int __cdecl nax_get_current_user2(char* buffer) {
  int zero = 1;
  for (int i = 0; i < kBufferSize; ++i)
    zero = zero && buffer[i] == 0;
  control.bufferWasZero = zero;
  msvc_abi::CopyText(buffer, kBufferSize, control.number);
  __atomic_fetch_add(&control.calls, 1, __ATOMIC_SEQ_CST);
  return control.result;
}

msvc_abi::UserLookupControl* __cdecl UserLookupDoubleControl() {
  return &control;
}
}
