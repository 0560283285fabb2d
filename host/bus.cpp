/*
 * Keeps the host's bus function in one atomic pointer and forwards log queries, log lines and
 * notifications to it. Each wrapper tests the pointer before calling, so until StoreBusFunction
 * has stored one, nothing is called.
 */
#include "host/bus.h"

#include <atomic>
#include <cstdarg>

namespace orvel {
namespace {

// Host threads and workers read it without any other synchronisation.
std::atomic<BusFunction> storedBus{nullptr};

}  // namespace

void StoreBusFunction(BusFunction bus) {
  if (bus != nullptr)
    storedBus.store(bus);
}

BusFunction StoredBusFunction() {
  return storedBus.load();
}

bool IsLogEnabled(int32_t moduleId, uint32_t level) {
  const BusFunction bus = StoredBusFunction();
  return bus != nullptr && bus(kBusIsLogEnabled, moduleId, level) != 0;
}

void WriteLog(int32_t moduleId, uint32_t level, const char* file, int line, const HostWideChar* format, ...) {
  // One load serves both the level query and the write, so both reach the same function even if
  // another is stored in between.
  const BusFunction bus = StoredBusFunction();
  if (bus == nullptr || bus(kBusIsLogEnabled, moduleId, level) == 0)
    return;
  va_list args;
  va_start(args, format);
  bus(kBusWriteLog, moduleId, level, file, line, format, args);
  va_end(args);
}

int32_t NotifyFramework(int32_t a, int32_t b, void* c, int32_t d) {
  const BusFunction bus = StoredBusFunction();
  if (bus == nullptr)
    return 1;
  return bus(kBusNotify, a, b, c, d);
}

}  // namespace orvel
