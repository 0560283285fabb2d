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
#include "tools/fleet_sim/simulated_machine.h"

namespace {

using namespace orvel::fleet;

// Minute 0 is the start of the push, so 0 gives "2027-01-04 09:00" and 1440 gives "2027-01-05
// 09:00".
std::string LocalMinute(int64_t minuteOfSpan) {
  const orvel::platform::LocalDateTime time = LocalTimeOf(PushStartMoment() + minuteOfSpan * 60);
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d", time.year, time.month, time.day, time.hour,
                time.minute);
  return text;
}

std::string DaysAfterPush(int64_t minuteOfSpan) {
  char text[48];
  // Dividing by 1440.0 keeps the fraction: minute 2160 prints as 1.50 days.
  std::snprintf(text, sizeof(text), "%.2f days after the push", minuteOfSpan / 1440.0);
  return text;
}

// Runs gnuplot on `script`; false when it cannot be started or fails.
bool RunGnuplot(const std::string& script) {
  FILE* gnuplot = popen("gnuplot", "w");
  if (gnuplot == nullptr)
    return false;
  const bool written = std::fwrite(script.data(), 1, script.size(), gnuplot) == script.size();
  // pclose comes first in the condition so that gnuplot is waited for even after a short write.
  // Its status also reveals a missing gnuplot: popen starts only a shell, which then exits with
  // 127.
  return pclose(gnuplot) == 0 && written;
}

// Returns 0 when both the CSV and the plot were made and 3 otherwise. A CSV that cannot be written
// ends the run before any figure is printed; a failed plot still lets all the figures out.
int Run(const FleetOptions& options) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The error is not looked at here: without the directory the CSV cannot be opened, and the check
  // of its stream below reports that.
  fs::create_directories(options.outDirectory, error);
  const fs::path csvFile = fs::path(options.outDirectory) / "requests-per-minute.csv";
  const fs::path scriptFile = fs::path(options.outDirectory) / "requests-per-minute.gp";
  const fs::path pngFile = options.plotFile.empty()
                               ? fs::path(options.outDirectory) / "requests-per-minute.png"
                               : fs::path(options.plotFile);

  // The time covers the simulation alone, not the writing or plotting, on a clock that changes of
  // the system time do not move.
  const auto started = std::chrono::steady_clock::now();
  const LoadTally tally = RunFleet(options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const LoadFigures figures = FiguresOf(tally, options.days);

  std::ofstream csv(csvFile);
  WriteCsv(tally, csv);
  // Closing flushes the last buffered lines, so gnuplot finds a complete file, and a failure to
  // write them still shows in the stream's state checked below.
  csv.close();
  const std::string title = DescribeOptions(options);
  const std::string script = PlotScript(csvFile.string(), pngFile.string(), title);
  // The temporary stream is closed at the end of this statement. Gnuplot gets the script through
  // its pipe, so this copy only serves for drawing the plot again by hand.
  std::ofstream(scriptFile) << script;
  if (!csv) {
    std::cerr << "fleet-sim: cannot write " << csvFile.string() << '\n';
    return 3;
  }
  // A plot file given as a bare name has an empty parent path and needs no directory.
  if (!pngFile.parent_path().empty())
    fs::create_directories(pngFile.parent_path(), error);
  const bool plotted = RunGnuplot(script);

  std::cout << title << '\n'
            << "zone UTC+08:00, push from " << LocalMinute(0) << '\n'
            << "cycles " << tally.cycles << ", policy objects " << tally.policyObjects << ", deliveries "
            << tally.deliveries << '\n'
            << "peak minute " << LocalMinute(figures.peakMinute) << " (" << DaysAfterPush(figures.peakMinute)
            << ")\n"
            << "peak after day 0: " << figures.laterPeakRequestsPerMinute << " requests in minute "
            << LocalMinute(figures.laterPeakMinute) << " (" << DaysAfterPush(figures.laterPeakMinute) << ")\n"
            << "failed requests " << tally.failedRequests << '\n';
  // This rule uses the options alone, not the tally, so it can be held against the simulated peak.
  const BusiestMinuteRule rule =
      BusiestMinuteOf(options.endpoints, options.cycleMinutes, options.pushWindowSeconds);
  std::cout << "rule of thumb for the busiest minute (forcetime 1 or more): N/k = " << rule.mean << " to "
            << rule.high << ", k = " << rule.phaseMinutes << " phase minutes\n";
  for (const Outage& outage : options.outages) {
    const OutageFigures cost = OutageFiguresOf(tally, outage, options.cycleMinutes);
    std::cout << "outage " << outage.day << ':' << outage.hour << ':' << outage.hours << " from "
              << LocalMinute(cost.startMinute) << " to " << LocalMinute(cost.endMinute) << ": "
              << cost.requestsDuring << " requests failed; in the cycle after its end " << cost.waveRequests
              << " requests, at most " << cost.wavePeakRequests << " in a minute ("
              << LocalMinute(cost.wavePeakMinute) << ")\n";
  }
  std::cout << "simulated in " << seconds << " s in " << options.jobs << " process(es)\n"
            << "csv " << csvFile.string() << '\n'
            << "plot " << (plotted ? pngFile.string() : std::string("not made: gnuplot failed")) << '\n';
  WriteFigures(figures, std::cout);
  // The plot counts toward the exit status even though the CSV and the figures are complete.
  return plotted ? 0 : 3;
}

}  // namespace

// Exit status 0 stands for success or a request for help, 2 for options that cannot be parsed, and
// 3 for a failed run, including one that ended in an exception.
int main(int argc, char** argv) {
  const ParsedOptions parsed = ParseFleetOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.helpAsked) {
    std::cout << FleetUsage();
    return 0;
  }
  if (!parsed.options) {
    std::cerr << "fleet-sim: " << parsed.error << '\n' << FleetUsage();
    return 2;
  }
  // RunFleet throws when a child process fails; that ends here as a message and status 3.
  try {
    return Run(*parsed.options);
  } catch (const std::exception& failure) {
    std::cerr << "fleet-sim: " << failure.what() << '\n';
    return 3;
  }
}
