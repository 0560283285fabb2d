// Figures of the re-registration cycle, run in this process on the product's Windows platform, against
// the bench agent (bench_agent.h). Each function prints its own lines and answers false when the run did
// not take the path it means to measure.
#pragma once

#include "bench/win32/bench_agent.h"
#include "platform/platform.h"

namespace orvel::bench {

// A domain-account cycle whose identity matches the record, timed against the platform calls it cannot
// avoid (one process walk, the token lookup of each console explorer.exe, the three record reads and the
// "crc" write), both timed in alternating rounds.
bool MeasureUnchangedCycle(platform::Platform& platform,
                           const BenchAgent& agent,
                           const std::u16string& account);

// Handle count and committed memory before, during and after `unchanged` unchanged cycles, then after
// `full` cycles that each go to the registration double (the policy checksum alternates, so every cycle
// clears the record and registers again).
bool MeasureGrowth(platform::Platform& platform,
                   const BenchAgent& agent,
                   const std::u16string& account,
                   int unchanged,
                   int full);

}  // namespace orvel::bench
