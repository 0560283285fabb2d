#include "tools/fleet_sim/fleet_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "tools/fleet_sim/endpoint_events.h"

namespace orvel::fleet {
namespace {

constexpr int64_t kMinutesPerDay = 1440;

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.*f", decimals, value);
  return text;
}

// A text as a gnuplot string in double quotes.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

LoadFigures FiguresOf(const LoadTally& tally, int32_t days) {
  LoadFigures figures;
  figures.requestsTotal = tally.requests;
  const auto peak = std::max_element(tally.requestsPerMinute.begin(), tally.requestsPerMinute.end());
  if (peak != tally.requestsPerMinute.end()) {
    figures.peakRequestsPerMinute = *peak;
    figures.peakMinute = peak - tally.requestsPerMinute.begin();
  }
  if (tally.requestsPerMinute.size() > kMinutesPerDay) {
    const auto later =
        std::max_element(tally.requestsPerMinute.begin() + kMinutesPerDay, tally.requestsPerMinute.end());
    figures.laterPeakRequestsPerMinute = *later;
    figures.laterPeakMinute = later - tally.requestsPerMinute.begin();
  }
  figures.meanRequestsPerDay = days > 0 ? static_cast<double>(tally.requests) / days : 0;
  return figures;
}

BusiestMinuteRule BusiestMinuteOf(int64_t endpoints, int32_t cycleMinutes, int64_t pushWindowSeconds) {
  const double window = std::max(1.0, static_cast<double>(pushWindowSeconds) / 60);
  BusiestMinuteRule rule;
  rule.phaseMinutes = window / std::ceil(window / cycleMinutes);
  rule.mean = static_cast<double>(endpoints) / rule.phaseMinutes;
  rule.high = std::min(static_cast<double>(endpoints), rule.mean + 4 * std::sqrt(rule.mean));
  return rule;
}

OutageFigures OutageFiguresOf(const LoadTally& tally, const Outage& outage, int32_t cycleMinutes) {
  const std::vector<uint32_t>& perMinute = tally.requestsPerMinute;
  const int64_t minutes = static_cast<int64_t>(perMinute.size());
  const auto within = [minutes](int64_t minute) { return std::clamp<int64_t>(minute, 0, minutes); };
  OutageFigures figures;
  // An outage that ends within a minute holds that minute's requests.
  figures.startMinute = within(outage.StartMs() / kMsPerMinute);
  figures.endMinute = within((outage.EndMs() + kMsPerMinute - 1) / kMsPerMinute);
  for (int64_t minute = figures.startMinute; minute < figures.endMinute; ++minute)
    figures.requestsDuring += perMinute[minute];
  figures.wavePeakMinute = figures.endMinute;
  for (int64_t minute = figures.endMinute; minute < within(figures.endMinute + cycleMinutes); ++minute) {
    figures.waveRequests += perMinute[minute];
    if (perMinute[minute] > figures.wavePeakRequests) {
      figures.wavePeakRequests = perMinute[minute];
      figures.wavePeakMinute = minute;
    }
  }
  return figures;
}

void WriteCsv(const LoadTally& tally, std::ostream& out) {
  out << "minute,day,requests,deliveries\n";
  for (size_t minute = 0; minute < tally.requestsPerMinute.size(); ++minute) {
    out << minute << ',' << Fixed(static_cast<double>(minute) / kMinutesPerDay, 4) << ','
        << tally.requestsPerMinute[minute] << ',' << tally.deliveriesPerMinute[minute] << '\n';
  }
}

std::string PlotScript(const std::string& csvFile, const std::string& pngFile, const std::string& title) {
  std::ostringstream script;
  script << "set terminal pngcairo size 960,360 font \"DejaVu Sans,9\"\n"
         << "set output " << Quoted(pngFile) << "\n"
         << "set datafile separator \",\"\n"
         << "set title " << Quoted(title) << " noenhanced\n"
         << "set xlabel \"days after the push\"\n"
         << "set ylabel \"server requests per minute\"\n"
         << "set logscale y\n"
         << "set yrange [0.8:*]\n"
         << "set grid ytics\n"
         // A day of room on the left, so that the push's own minute does not hide behind the axis.
         << "set xrange [-1:*]\n"
         << "set autoscale xfixmax\n"
         << "set key off\n"
         // Minutes without a request have no place on a logarithmic axis.
         << "plot " << Quoted(csvFile)
         << " skip 1 using 2:($3 > 0 ? $3 : 1/0) with impulses lc rgb \"#1f5fa8\"\n";
  return script.str();
}

std::string DescribeOptions(const FleetOptions& options) {
  std::ostringstream line;
  line << options.endpoints << " endpoints, " << options.days << " days, cycle " << options.cycleMinutes
       << " min, forcetime " << (options.forceTime.empty() ? "absent" : options.forceTime) << ", push window "
       << options.pushWindowSeconds << " s, churn " << options.churn * 100 << " %/day";
  if (options.policyChangeDay)
    line << ", policy change on day " << *options.policyChangeDay;
  if (options.restartsPerDay > 0)
    line << ", " << options.restartsPerDay << " restarts/day";
  if (options.unwritable > 0)
    line << ", " << options.unwritable * 100 << " % of records unwritable";
  for (const Outage& outage : options.outages)
    line << ", outage " << outage.day << ':' << outage.hour << ':' << outage.hours;
  line << ", registtype " << options.registType;
  return line.str();
}

void WriteFigures(const LoadFigures& figures, std::ostream& out) {
  out << "requests_total " << figures.requestsTotal << '\n'
      << "peak_requests_per_minute " << figures.peakRequestsPerMinute << '\n'
      << "mean_requests_per_day " << Fixed(figures.meanRequestsPerDay, 1) << '\n';
}

}  // namespace orvel::fleet
