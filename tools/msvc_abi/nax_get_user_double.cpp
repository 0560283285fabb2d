// A double of the agent's user-lookup library "NAXGetUserDll.dll" built by clang in MSVC mode. The host
// scripts it and reads what it received through the control block it exports (double_control.h).
#include "tools/msvc_abi/double_control.h"
#include "tools/msvc_abi/freestanding.h"
#include "tools/msvc_abi/windows_api.h"

namespace {

constexpr int kBufferSize = 512;

// The host's block, or one of the double's own for a host without one.
msvc_abi::UserLookupControl& Control() {
  static msvc_abi::UserLookupControl detached;
  auto hostControl = reinterpret_cast<msvc_abi::UserLookupControlFn>(
      GetProcAddress(GetModuleHandleW(nullptr), msvc_abi::kUserLookupControlExport));
  return hostControl != nullptr ? *hostControl() : detached;
}

}  // namespace

extern "C" {

int __cdecl nax_get_current_user2(char* buffer) {
  msvc_abi::UserLookupControl& control = Control();
  int zero = 1;
  for (int i = 0; i < kBufferSize; ++i)
    zero = zero && buffer[i] == 0;
  control.bufferWasZero = zero;
  msvc_abi::CopyText(buffer, kBufferSize, control.number);
  __atomic_fetch_add(&control.calls, 1, __ATOMIC_SEQ_CST);
  return control.result;
}
}
