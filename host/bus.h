// The process-wide bus function and the wrappers every log line and notification goes through.
#pragma once

#include "host/host_types.h"

namespace orvel {

// Bus codes.
constexpr int kBusIsLogEnabled = 0x700003;
constexpr int kBusWriteLog = 0x700002;
constexpr int kBusNotify = 259;

// Stores `bus` as the process's bus function; null is ignored and the earlier function stays.
void StoreBusFunction(BusFunction bus);
// The stored bus function, or null before the host handed one over.
[[nodiscard]] BusFunction StoredBusFunction();

// False when no bus function is stored; otherwise whether the host wants lines of this level.
[[nodiscard]] bool IsLogEnabled(int32_t moduleId, uint32_t level);
// Passes the line on with code 0x700002 when IsLogEnabled holds. The format's arguments travel to the
// host as one va_list: (0x700002, moduleId, level, file, line, format, va_list).
void WriteLog(int32_t moduleId, uint32_t level, const char* file, int line, const HostWideChar* format, ...);
// 1 when no bus function is stored, else the host's answer to code 259 (0: it took the notification).
int32_t NotifyFramework(int32_t a, int32_t b, void* c, int32_t d);

}  // namespace orvel
