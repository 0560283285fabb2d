// orvel_win32_bench: the plug-in's Windows figures, measured side by side in one run under Wine (or on
// Windows). Run from its build folder, which the build lays out as an agent installation: orvel.dll and
// the registration double beside this program. `--quick` runs fewer cycles, for a smoke run.
//
// Prints one line per figure; exits 1 when a figure could not be taken as meant.
#include <cstdio>
#include <cstring>

#include "bench/win32/bench_agent.h"
#include "bench/win32/close_figures.h"
#include "bench/win32/cycle_figures.h"
#include "bench/win32/host_cost_figures.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  using namespace orvel;
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  platform::Platform& platform = platform::SystemPlatform();
  if (argc > 2 && std::strcmp(argv[1], bench::kHostCostRoundOption) == 0) {
    // One round of the host's cost, in the fresh process the measuring one started.
    const bench::BenchAgent agent = bench::ExistingBenchAgent(platform);
    return !agent.folder.empty() && bench::RunHostCostRound(agent, argv[2]) ? 0 : 1;
  }
  const bench::BenchAgent agent = bench::PrepareBenchAgent(platform);
  if (agent.folder.empty()) {
    std::printf("FAILED: the program's folder is unknown\n");
    return 1;
  }
  const std::u16string account = bench::WaitForConsoleAccount(platform, 15000);
  if (account.empty()) {
    std::printf("FAILED: no explorer.exe in the console session\n");
    return 1;
  }

  // Each round of the host's cost in a fresh process, so that no figure carries what another loaded.
  bool ok = bench::MeasureHostCost(agent, bench::ProgramPath(platform), quick ? 3 : 11);
  ok = bench::MeasureUnchangedCycle(platform, agent, account) && ok;
  ok = bench::MeasureGrowth(platform, agent, account, quick ? 1000 : 10000, quick ? 100 : 1000) && ok;
  ok = bench::MeasureCloseLatency(agent, agent.folder + u"\\orvel.dll", account, quick ? 3 : 20) && ok;
  std::fflush(stdout);
  return ok ? 0 : 1;
}
