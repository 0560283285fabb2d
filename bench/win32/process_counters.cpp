#include "bench/win32/process_counters.h"

#include <windows.h>

// After windows.h, which it needs.
#include <psapi.h>

namespace orvel::bench {
namespace {

// Handle values are multiples of 4 from 4 upwards; a process of this size stays far below the bound.
uint32_t CountOpenHandles() {
  constexpr uintptr_t kHighestProbed = 1 << 16;
  uint32_t count = 0;
  for (uintptr_t value = 4; value <= kHighestProbed; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
      ++count;
  }
  return count;
}

}  // namespace

ProcessCounters ReadProcessCounters() {
  ProcessCounters counters;
  DWORD handles = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &handles))
    counters.handles = handles;
  counters.openHandles = CountOpenHandles();
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (K32GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) {
    counters.pagefileBytes = memory.PagefileUsage;
    counters.workingSetBytes = memory.WorkingSetSize;
  }
  return counters;
}

}  // namespace orvel::bench
