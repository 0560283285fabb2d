// What the simulator writes: the requests per minute as CSV, a gnuplot script and its PNG, and the
// closing figures.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "tools/fleet_sim/fleet_options.h"
#include "tools/fleet_sim/load_tally.h"

namespace orvel::fleet {

struct LoadFigures {
  uint64_t requestsTotal = 0;
  uint32_t peakRequestsPerMinute = 0;
  int64_t peakMinute = 0;  // the first minute that saw the peak, counted from the push
  double meanRequestsPerDay = 0;
  // The same after the first push's day: the waves that the record's expiry, churn and a policy change
  // bring (0 for a span of one day).
  uint32_t laterPeakRequestsPerMinute = 0;
  int64_t laterPeakMinute = 0;
};

LoadFigures FiguresOf(const LoadTally& tally, int32_t days);

// "minute,day,requests,deliveries", one line per minute of the span (day: minute / 1440).
void WriteCsv(const LoadTally& tally, std::ostream& out);
// A gnuplot script that draws the requests per minute of `csvFile` into `pngFile`, titled `title`.
std::string PlotScript(const std::string& csvFile, const std::string& pngFile, const std::string& title);
// The options as one line, for the plot's title and the report.
std::string DescribeOptions(const FleetOptions& options);
// The closing lines: requests_total, peak_requests_per_minute and mean_requests_per_day, in that order.
void WriteFigures(const LoadFigures& figures, std::ostream& out);

}  // namespace orvel::fleet
