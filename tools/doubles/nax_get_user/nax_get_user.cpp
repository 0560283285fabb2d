// A double of the agent's user-lookup library "NAXGetUserDll.dll" for tests and the host simulator.
//
// Scripted per call from the section [NAXGetUserDll] of "doubles.ini" in this DLL's folder (re-read on
// every call, so a test may change it between cycles):
//   number=TEXT          the employee number, written as system text (the ANSI code page)
//   number_hex=HEX       the number as raw bytes, two hexadecimal digits per byte (wins over number)
//   result=N             nax_get_current_user2's answer (default 0)
//   unterminated=1       the number's bytes repeated over all 512 bytes of the buffer, no terminating zero
//   delay_ms=N           the call blocks N ms after recording what it received, before writing
// Each call is recorded as raw bytes in "received\NAXGetUserDll-call-<n>.bin" beside the DLL, n counting
// from 1: the 512 bytes of the buffer as they were on entry.
//
// A build with NAX_WITHOUT_EXPORT is a library without any export.
#if !defined(NAX_WITHOUT_EXPORT)
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tools/doubles/common/double_script.h"
#include "tools/doubles/common/script_keys.h"

namespace {

constexpr size_t kBufferSize = 512;

using namespace orvel::doubles::user_lookup;

std::wstring Script(const wchar_t* key) {
  return orvel::doubles::ScriptText(kSection, key);
}

long ScriptNumber(const wchar_t* key, long fallback) {
  return orvel::doubles::ScriptNumber(kSection, key, fallback);
}

std::string ScriptedNumber() {
  const std::wstring hex = Script(kNumberHex);
  return hex.empty() ? orvel::doubles::InCodePage(Script(kNumber), CP_ACP) : orvel::doubles::FromHex(hex);
}

void Record(const wchar_t* what, const void* data, size_t size) {
  orvel::doubles::Record(kSection, what, data, size);
}

}  // namespace

extern "C" __declspec(dllexport) int32_t __cdecl nax_get_current_user2(char* buffer) {
  Record(L"call", buffer, kBufferSize);
  const long delayMs = ScriptNumber(kDelayMs, 0);
  if (delayMs > 0)
    Sleep(static_cast<DWORD>(delayMs));

  const std::string number = ScriptedNumber();
  if (ScriptNumber(kUnterminated, 0) != 0 && !number.empty()) {
    for (size_t i = 0; i < kBufferSize; ++i)
      buffer[i] = number[i % number.size()];
  } else {
    // The library's contract: at most 512 bytes, terminator included.
    std::memcpy(buffer, number.data(), number.size() < kBufferSize ? number.size() : kBufferSize - 1);
  }
  return static_cast<int32_t>(ScriptNumber(kResult, 0));
}
#endif  // !NAX_WITHOUT_EXPORT
