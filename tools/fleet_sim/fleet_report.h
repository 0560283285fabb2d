// What the simulator writes: the requests per minute as CSV, a gnuplot script and its PNG, and the
// closing figures.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "tools/fleet_sim/fleet_options.h"
#include "tools/fleet_sim/load_tally.h"
#include "tools/fleet_sim/minute_percentiles.h"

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
  // Over every minute of the span, those without a request included.
  MinutePercentiles perMinute;
};

LoadFigures FiguresOf(const LoadTally& tally, int32_t days);

// What an outage cost: the requests that failed during it, and the retry wave when it ended: every
// endpoint that needed a registration meanwhile asks again at its next cycle.
struct OutageFigures {
  int64_t startMinute = 0;  // the outage's minutes within the span, counted from the push
  int64_t endMinute = 0;
  uint64_t requestsDuring = 0;
  uint64_t failedDuring = 0;  // all but those of its last minute after its end
  uint64_t waveRequests = 0;  // in the cycle time after the end
  uint64_t waveFailed = 0;    // of those, failed in another outage or given up
  uint32_t wavePeakRequests = 0;
  int64_t wavePeakMinute = 0;  // the first busiest minute of that cycle time
};

OutageFigures OutageFiguresOf(const LoadTally& tally, const Outage& outage, int32_t cycleMinutes);

// The rule of thumb for the busiest minute of a fleet of `endpoints` with forcetime 1 or more: the push's
// window W spreads the workers' phases, which the cycle time C folds onto one cycle, so the busiest phase
// minute holds a share 1/k of the fleet, k = W / ceil(W / C) minutes (at least 1). The first push and
// every expiry wave bring their registrations at those phases, each minute's count scattered around
// N / k like a binomial count: the busiest of the k minutes lies a few square roots above it.
struct BusiestMinuteRule {
  double phaseMinutes = 1;  // k
  double mean = 0;          // N / k: the least the busiest minute brings (a push within one calendar day)
  double typical = 0;       // N / k + 2.5 sqrt(N / k), at most N: what it typically brings
  double high = 0;          // N / k + 4 sqrt(N / k), at most N: the most it brings
};

BusiestMinuteRule BusiestMinuteOf(int64_t endpoints, int32_t cycleMinutes, int64_t pushWindowSeconds);
// The rule as the summary gives it: the typical busiest minute and its bound, in whole requests, with
// `measured`, the run's own busiest minute.
std::string RuleOfThumbLine(const BusiestMinuteRule& rule, int64_t endpoints, uint32_t measured);

// "minute,day,requests,deliveries,succeeded,failed,unanswered", one line per minute of the span (day:
// minute / 1440; requests: all that were sent; succeeded, failed (given up included) and unanswered at the
// span's end: how they ended).
void WriteCsv(const LoadTally& tally, std::ostream& out);
// A gnuplot script that draws the succeeded, the failed and the unanswered requests per minute of
// `csvFile`, a series each, into `pngFile`, titled `title`.
std::string PlotScript(const std::string& csvFile, const std::string& pngFile, const std::string& title);
// The options as one line, for the plot's title and the report.
std::string DescribeOptions(const FleetOptions& options);
// The closing lines: requests_total, peak_requests_per_minute and mean_requests_per_day, in that order.
void WriteFigures(const LoadFigures& figures, std::ostream& out);
// The waves of `options` (WavesOf) as a table: per wave its minutes, requests, succeeded and failed, the
// percentiles of its requests per minute and its busiest minute; the span's own line first.
void WriteWaveTable(const LoadTally& tally, const FleetOptions& options, std::ostream& out);

}  // namespace orvel::fleet
