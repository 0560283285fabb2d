// fleet-sim: the management server's load from a fleet of endpoints that run the plug-in's own cycle.
// See docs/fleet.md.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/fleet_sim/fixed_zone.h"
#include "tools/fleet_sim/fleet_options.h"
#include "tools/fleet_sim/fleet_report.h"
#include "tools/fleet_sim/fleet_run.h"
#include "tools/fleet_sim/fleet_waves.h"
#include "tools/fleet_sim/simulated_machine.h"

namespace {

using namespace orvel::fleet;

// Dividing by 1440.0 keeps the fraction: minute 2160 gives "1.50 days after the push".
std::string DaysAfterPush(int64_t minuteOfSpan) {
  char text[48];
  std::snprintf(text, sizeof(text), "%.2f days after the push", minuteOfSpan / 1440.0);
  return text;
}

// Runs gnuplot on `script`; false when it cannot be started or fails.
bool RunGnuplot(const std::string& script) {
  FILE* gnuplot = popen("gnuplot", "w");
  if (gnuplot == nullptr)
    return false;
  // The script goes to gnuplot's standard input. A short write is remembered rather than returned
  // at once, because the pipe still has to be closed.
  const bool written = std::fwrite(script.data(), 1, script.size(), gnuplot) == script.size();
  // pclose stands first so that it runs even after a short write; it waits for gnuplot to end, so
  // the image is finished when this returns true.
  return pclose(gnuplot) == 0 && written;
}

// Simulates first, then writes the CSV and the script, plots, and prints the summary last. Returns
// 0, or 3 when the CSV or the plot could not be made; a failed simulation process leaves as an
// exception that main turns into 3.
int Run(const FleetOptions& options) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The error_code overload does not throw for a file system error. A directory that could not be
  // made shows up below, when the CSV in it cannot be written.
  fs::create_directories(options.outDirectory, error);
  const fs::path csvFile = fs::path(options.outDirectory) / "requests-per-minute.csv";
  const fs::path scriptFile = fs::path(options.outDirectory) / "requests-per-minute.gp";
  const fs::path pngFile = options.plotFile.empty()
                               ? fs::path(options.outDirectory) / "requests-per-minute.png"
                               : fs::path(options.plotFile);

  // steady_clock, so that a change of the system's time during the run does not distort the
  // duration.
  const auto started = std::chrono::steady_clock::now();
  const LoadTally tally = RunFleet(options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const LoadFigures figures = FiguresOf(tally, options.days);

  std::ofstream csv(csvFile);
  WriteCsv(tally, csv);
  // Closed before the stream is tested and before gnuplot runs: closing writes out what is still
  // buffered, and a failure there, or in opening the file, sets the state that !csv reads.
  csv.close();
  const std::string title = DescribeOptions(options);
  const std::string script = PlotScript(csvFile.string(), pngFile.string(), title);
  // The temporary stream closes at the end of this statement. gnuplot gets the script from memory,
  // not from this file, which stays beside the CSV for plotting again.
  std::ofstream(scriptFile) << script;
  if (!csv) {
    std::cerr << "fleet-sim: cannot write " << csvFile.string() << '\n';
    return 3;
  }
  // A plot file given in the options may lie outside the output directory, so its own directory is
  // made too. A bare file name has no parent path and needs none.
  if (!pngFile.parent_path().empty())
    fs::create_directories(pngFile.parent_path(), error);
  const bool plotted = RunGnuplot(script);

  // Successes are requests less failed and unanswered ones. The given-up requests are already
  // among the failed and are not taken off again: 100 requests with 8 failed, 3 of them given up,
  // and 2 unanswered leave 90.
  std::cout << title << '\n'
            << "zone UTC+08:00, push from " << LocalMinuteText(0) << '\n'
            << "cycles " << tally.cycles << ", policy objects " << tally.policyObjects << ", deliveries "
            << tally.deliveries << '\n'
            << "peak minute " << LocalMinuteText(figures.peakMinute) << " ("
            << DaysAfterPush(figures.peakMinute) << ")\n"
            << "peak after day 0: " << figures.laterPeakRequestsPerMinute << " requests in minute "
            << LocalMinuteText(figures.laterPeakMinute) << " (" << DaysAfterPush(figures.laterPeakMinute)
            << ")\n"
            << "requests " << tally.requests << ": "
            << tally.requests - tally.failedRequests - tally.unansweredRequests << " succeeded, "
            << tally.failedRequests << " failed (" << tally.givenUpRequests
            << " of them given up by a close), " << tally.unansweredRequests
            << " unanswered at the span's end\n"
            << "requests per minute over the span: p50 " << figures.perMinute.p50 << ", p99 "
            << figures.perMinute.p99 << ", p99.9 " << figures.perMinute.p999 << ", max "
            << figures.perMinute.max << '\n'
            << RuleOfThumbLine(
                   BusiestMinuteOf(options.endpoints, options.cycleMinutes, options.pushWindowSeconds),
                   options.endpoints, figures.peakRequestsPerMinute)
            << '\n';
  // One line for each outage, setting what failed during it against the load of the cycle after
  // its end, when the registrations that came due meanwhile are asked again.
  for (const Outage& outage : options.outages) {
    const OutageFigures cost = OutageFiguresOf(tally, outage, options.cycleMinutes);
    std::cout << "outage " << outage.Text() << " from " << LocalMinuteText(cost.startMinute) << " to "
              << LocalMinuteText(cost.endMinute) << ": " << cost.failedDuring
              << " requests failed; in the cycle after its end " << cost.waveRequests << " requests ("
              << cost.waveFailed << " failed), at most " << cost.wavePeakRequests << " in a minute ("
              << LocalMinuteText(cost.wavePeakMinute) << ")\n";
  }
  WriteWaveTable(tally, options, std::cout);
  std::cout << "simulated in " << seconds << " s in " << options.jobs << " process(es)\n"
            << "csv " << csvFile.string() << '\n'
            << "plot " << (plotted ? pngFile.string() : std::string("not made: gnuplot failed")) << '\n';
  WriteFigures(figures, std::cout);
  // A missing plot alone still gives 3, although the CSV is written and the figures are printed,
  // so a calling script can tell that the output is incomplete.
  return plotted ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  const ParsedOptions parsed = ParseFleetOptions(std::vector<std::string>(argv + 1, argv + argc));
  // Tested before the options, so a request for help prints the usage to standard output and ends
  // with 0. Unusable options print it to standard error and end with 2, which keeps them apart
  // from the 3 of a failed run.
  if (parsed.helpAsked) {
    std::cout << FleetUsage();
    return 0;
  }
  if (!parsed.options) {
    std::cerr << "fleet-sim: " << parsed.error << '\n' << FleetUsage();
    return 2;
  }
  // RunFleet throws when a child process fails; caught here, that becomes a message and exit code
  // 3 instead of a call to std::terminate.
  try {
    return Run(*parsed.options);
  } catch (const std::exception& failure) {
    std::cerr << "fleet-sim: " << failure.what() << '\n';
    return 3;
  }
}
