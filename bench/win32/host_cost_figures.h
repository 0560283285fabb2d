// What the plug-in costs the process that loads it, against an empty DLL built the same way
// (empty_plugin.cpp, laid out as empty\orvel.dll in the bench agent's folder), each round in a fresh
// process of this program.
#pragma once

#include <string>

#include "bench/win32/bench_agent.h"

namespace orvel::bench {

// The option that makes this program measure one round of one DLL and print its figures.
inline constexpr char kHostCostRoundOption[] = "--host-cost-round";

// `rounds` times, alternately, a fresh process of `program` measures the empty DLL and the shipped
// orvel.dll: from LoadLibrary to the worker's start (the plug-in: its worker's first call on the bus
// after execute on an empty record; the empty DLL: its factory's return, with its thread parked), and
// the private bytes and working set the process holds more once the plug-in's first cycle has reached
// the notification and its worker sleeps (the empty DLL: once its thread is parked), with the module
// loaded. The registration double is loaded before the first reading in both, so neither side counts it.
// Medians; prints its lines; false when a round failed.
bool MeasureHostCost(const BenchAgent& agent, const std::u16string& program, int rounds);

// One round in this process: `which` is "plugin", "empty" or "empty-no-thread". Prints "<ms> <private bytes>
// <working set bytes>"; false when the DLL did not load or the cycle did not reach the notification.
bool RunHostCostRound(const BenchAgent& agent, const char* which);

}  // namespace orvel::bench
