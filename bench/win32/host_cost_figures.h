// What the plug-in costs the process that loads it, each figure against an empty DLL built the same way
// (empty_plugin.cpp, laid out as empty\orvel.dll in the bench agent's folder).
#pragma once

#include <string>

#include "bench/win32/bench_agent.h"

namespace orvel::bench {

// `rounds` times, alternately: the empty DLL loaded and its factory called, and orvel.dll loaded, a policy
// object made and sent execute on an empty record, its first cycle run to the notification (a first
// registration through the registration double, for the console user the caller has waited for), then
// close and release. Times from LoadLibrary to the
// worker's first call on the bus (for the empty DLL: to the factory's return), as medians; the private
// bytes and the working set the process holds more after the first round's cycle than before its load,
// with the module still loaded. Prints its lines; false when a cycle did not reach the notification.
bool MeasureHostCost(const BenchAgent& agent, int rounds);

}  // namespace orvel::bench
