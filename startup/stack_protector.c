// The stack protector's guard and its failure reports, and the module's entry point, which seeds the
// guard before any other code of the module runs and tells the runtime's thread primitives when a thread
// ends and when the module is unloaded (runtime_threads.c).
//
// Code compiled with -fstack-protector-strong compares a copy of __stack_chk_guard on its frame before it
// returns; code built with _FORTIFY_SOURCE checks the sizes of the calls it can see. The toolchain's
// libssp would supply both and seed the guard from a crypto provider (CryptAcquireContextA, which loads
// provider DLLs) in a constructor, under the loader lock. Defining them here keeps libssp's guard out of
// the module: the seed comes from what the process already has at hand, as Microsoft's runtime seeds its
// cookie, and nothing is loaded.
#include <windows.h>

#include <intrin.h>
#include <stdint.h>

#include "runtime_threads.h"

// The toolchain's entry point (the C runtime's crtdll.c): the C runtime's start-up, constructors, DllMain.
BOOL WINAPI DllMainCRTStartup(HANDLE module, DWORD reason, LPVOID reserved);
BOOL WINAPI OrvelModuleEntry(HANDLE module, DWORD reason, LPVOID reserved);

void __stack_chk_fail(void) __attribute__((noreturn));
void __chk_fail(void) __attribute__((noreturn));

// Any value other than the seed until the entry point runs; only the module's thread-local-storage
// callbacks (the runtime's, unprotected) run before it.
uintptr_t __stack_chk_guard = 0x5A17C3E9u;

static uint32_t Mix(uint32_t state, uint32_t value) {
  state ^= value;
  state ^= state >> 16;
  state *= 0x85EBCA6Bu;
  state ^= state >> 13;
  state *= 0xC2B2AE35u;
  state ^= state >> 16;
  return state;
}

// The process's own sources of variation: the clocks down to the processor's cycle counter, the
// process and thread, and where the system placed this module and the loading thread's stack.
// Protected functions compare the guard they stored on entry, so this one and the entry point keep none.
__attribute__((no_stack_protector)) static void SeedStackGuard(HANDLE module) {
  FILETIME now;
  LARGE_INTEGER counter;
  GetSystemTimeAsFileTime(&now);
  QueryPerformanceCounter(&counter);
  const uint64_t cycles = __rdtsc();
  uint32_t seed = 0x9E3779B9u;
  seed = Mix(seed, now.dwLowDateTime);
  seed = Mix(seed, now.dwHighDateTime);
  seed = Mix(seed, counter.LowPart);
  seed = Mix(seed, (uint32_t)counter.HighPart);
  seed = Mix(seed, (uint32_t)cycles);
  seed = Mix(seed, (uint32_t)(cycles >> 32));
  seed = Mix(seed, GetTickCount());
  seed = Mix(seed, GetCurrentProcessId());
  seed = Mix(seed, GetCurrentThreadId());
  seed = Mix(seed, (uint32_t)(uintptr_t)module);
  seed = Mix(seed, (uint32_t)(uintptr_t)&now);
  // Never the initial value, so that a seeded guard can be told from an unseeded one.
  __stack_chk_guard = seed != 0x5A17C3E9u ? seed : seed + 1;
}

__attribute__((no_stack_protector)) BOOL WINAPI OrvelModuleEntry(HANDLE module,
                                                                 DWORD reason,
                                                                 LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH)
    SeedStackGuard(module);
  const BOOL result = DllMainCRTStartup(module, reason, reserved);
  if (reason == DLL_THREAD_DETACH)
    OrvelRuntimeThreadEnding();
  else if (reason == DLL_PROCESS_DETACH && reserved == NULL)
    OrvelRuntimeUnloaded();
  return result;
}

// A corrupted frame or an overrun buffer: the process's state can no longer be trusted, so nothing of the
// host's is called. The report goes to the debugger channel and to the standard error handle where the
// process has one; the process then ends with STATUS_STACK_BUFFER_OVERRUN, as a Microsoft-built module's
// would.
static void __attribute__((noreturn)) ReportAndEnd(const char* report, DWORD length) {
  OutputDebugStringA(report);
  const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
  if (standardError != NULL && standardError != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(standardError, report, length, &written, NULL);
  }
  TerminateProcess(GetCurrentProcess(), (UINT)STATUS_STACK_BUFFER_OVERRUN);
  __builtin_trap();
}

static const char kSmashedFrame[] =
    "orvel.dll: stack smashing detected: the guard of a stack frame was overwritten; ending the process\n";
static const char kCheckedCallOverflow[] =
    "orvel.dll: buffer overflow detected by a checked call; ending the process\n";

void __stack_chk_fail(void) {
  ReportAndEnd(kSmashedFrame, sizeof kSmashedFrame - 1);
}

void __chk_fail(void) {
  ReportAndEnd(kCheckedCallOverflow, sizeof kCheckedCallOverflow - 1);
}
