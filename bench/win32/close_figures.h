// Close latency of the real orvel.dll, driven as the agent drives it, in the bench agent's folder.
#pragma once

#include <string>

#include "bench/win32/bench_agent.h"

namespace orvel::bench {

// Loads the plug-in at `pluginPath` and times `samples` close messages, each to a fresh policy object
// whose worker has finished its (unchanged-identity) cycle and sleeps. Then times one close while the
// worker is held inside the registration double's request, which close must give up on after 3000 ms.
// Prints its lines; false when a worker never reached the state the figure needs.
bool MeasureCloseLatency(const BenchAgent& agent,
                         const std::u16string& pluginPath,
                         const std::u16string& account,
                         int samples);

}  // namespace orvel::bench
