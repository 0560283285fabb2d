// What the benchmark watches for growth: the process's open handles and its committed private memory.
#pragma once

#include <cstdint>

namespace orvel::bench {

struct ProcessCounters {
  uint32_t handles = 0;          // GetProcessHandleCount (Wine answers 0)
  uint32_t openHandles = 0;      // handle values that GetHandleInformation accepts: the count Wine can give
  uint64_t pagefileBytes = 0;    // PROCESS_MEMORY_COUNTERS::PagefileUsage: the private bytes
  uint64_t workingSetBytes = 0;  // PROCESS_MEMORY_COUNTERS::WorkingSetSize
};

// The counters of this process now; zeros where Windows cannot tell.
ProcessCounters ReadProcessCounters();

}  // namespace orvel::bench
