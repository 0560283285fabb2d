/*
 * Turns the per-minute counts of a LoadTally into closing figures, a CSV, a gnuplot script and a
 * table of waves. Index i of the tally's vectors is the i-th minute after the push, and the
 * functions rely on those vectors being equally long. Nothing here opens a file: text is returned
 * or written to the caller's stream. WriteCsv and PlotScript are tied together by column numbers,
 * so a change to the CSV's columns must be made in both.
 */
#include "tools/fleet_sim/fleet_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "tools/fleet_sim/endpoint_events.h"
#include "tools/fleet_sim/fleet_waves.h"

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
  // gnuplot interprets backslashes inside double quotes, so they are doubled like the quotes are
  // escaped: C:\plots becomes "C:\\plots".
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// One column of the CSV as impulses, leaving out minutes without a request.
std::string Series(const std::string& csvFile, int column, const char* colour, const char* title) {
  // Column 2, the day, is the x axis, and "skip 1" passes over the header line. The expression 1/0
  // is gnuplot's undefined value, which draws no point.
  const std::string value = "$" + std::to_string(column);
  return Quoted(csvFile) + " skip 1 using 2:(" + value + " > 0 ? " + value + " : 1/0) with impulses lc rgb " +
         Quoted(colour) + " title " + Quoted(title);
}

}  // namespace

LoadFigures FiguresOf(const LoadTally& tally, int32_t days) {
  LoadFigures figures;
  figures.requestsTotal = tally.requests;
  // max_element returns the first of equal maxima, which makes peakMinute the earliest one. For an
  // empty tally it returns end(), and the peak figures stay 0.
  const auto peak = std::max_element(tally.requestsPerMinute.begin(), tally.requestsPerMinute.end());
  if (peak != tally.requestsPerMinute.end()) {
    figures.peakRequestsPerMinute = *peak;
    figures.peakMinute = peak - tally.requestsPerMinute.begin();
  }
  // Strictly more than one day, so the range searched below is never empty. The day meant is the
  // 1440 minutes after the push, not the calendar day.
  if (tally.requestsPerMinute.size() > kMinutesPerDay) {
    const auto later =
        std::max_element(tally.requestsPerMinute.begin() + kMinutesPerDay, tally.requestsPerMinute.end());
    figures.laterPeakRequestsPerMinute = *later;
    // Measured from the start of the whole vector, so it counts from the push like peakMinute.
    figures.laterPeakMinute = later - tally.requestsPerMinute.begin();
  }
  figures.meanRequestsPerDay = days > 0 ? static_cast<double>(tally.requests) / days : 0;
  figures.perMinute =
      PercentilesOf(tally.requestsPerMinute, 0, static_cast<int64_t>(tally.requestsPerMinute.size()));
  return figures;
}

// Worked example for 10000 endpoints and a cycle of 60 minutes: a window of 7200 s is 120 minutes
// and folds ceil(120 / 60) = 2 times, so k = 60, the mean is 166.7, typical about 199 and high
// about 218. A window of 90 minutes also counts 2 folds, as its first 30 phases are hit twice,
// giving k = 45. cycleMinutes must be above 0.
BusiestMinuteRule BusiestMinuteOf(int64_t endpoints, int32_t cycleMinutes, int64_t pushWindowSeconds) {
  // A push shorter than a minute still counts as one, since requests are tallied by the minute;
  // otherwise a window of 30 s would give a mean of twice the fleet.
  const double window = std::max(1.0, static_cast<double>(pushWindowSeconds) / 60);
  BusiestMinuteRule rule;
  rule.phaseMinutes = window / std::ceil(window / cycleMinutes);
  rule.mean = static_cast<double>(endpoints) / rule.phaseMinutes;
  // The cap matters for short windows: with k = 1 and 10000 endpoints the formula gives 10250,
  // more than the fleet has.
  rule.typical = std::min(static_cast<double>(endpoints), rule.mean + 2.5 * std::sqrt(rule.mean));
  rule.high = std::min(static_cast<double>(endpoints), rule.mean + 4 * std::sqrt(rule.mean));
  return rule;
}

// k is shown without decimals when it is whole and with one otherwise: 60 as "60", 125 / 3 as
// "41.7".
std::string RuleOfThumbLine(const BusiestMinuteRule& rule, int64_t endpoints, uint32_t measured) {
  std::ostringstream line;
  line << "rule of thumb for the busiest minute (forcetime 1 or more): " << std::llround(rule.typical)
       << " requests, bound " << std::llround(rule.high) << " (N = " << endpoints
       << ", k = " << Fixed(rule.phaseMinutes, rule.phaseMinutes == std::floor(rule.phaseMinutes) ? 0 : 1)
       << " phase minutes: N/k + 2.5 sqrt(N/k), bound N/k + 4 sqrt(N/k), at most N); measured " << measured;
  return line.str();
}

// Sums two stretches that meet at endMinute: the outage itself, then one cycle time after it. Both
// are half-open and cut to the span, so an outage reaching over either end counts only the minutes
// inside.
OutageFigures OutageFiguresOf(const LoadTally& tally, const Outage& outage, int32_t cycleMinutes) {
  const std::vector<uint32_t>& perMinute = tally.requestsPerMinute;
  const int64_t minutes = static_cast<int64_t>(perMinute.size());
  // Keeps each bound between 0 and the number of minutes, so the loops index only existing
  // entries. An outage from two hours before the push to one hour after it becomes minutes 0 to
  // 60.
  const auto within = [minutes](int64_t minute) { return std::clamp<int64_t>(minute, 0, minutes); };
  OutageFigures figures;
  // An outage that ends within a minute holds that minute's requests.
  figures.startMinute = within(outage.StartMs() / kMsPerMinute);
  // Rounded up, while the start is rounded down: an end at 90,000 ms gives minute 2, so minutes 0
  // and 1 both belong to the outage.
  figures.endMinute = within((outage.EndMs() + kMsPerMinute - 1) / kMsPerMinute);
  for (int64_t minute = figures.startMinute; minute < figures.endMinute; ++minute) {
    figures.requestsDuring += perMinute[minute];
    figures.failedDuring += tally.failedPerMinute[minute];
  }
  // Stands when the wave brings no request. If the outage lasts to the span's end, the loop below
  // does not run, and this equals the number of minutes, one past the last.
  figures.wavePeakMinute = figures.endMinute;
  for (int64_t minute = figures.endMinute; minute < within(figures.endMinute + cycleMinutes); ++minute) {
    figures.waveRequests += perMinute[minute];
    figures.waveFailed += tally.failedPerMinute[minute];
    // Strictly greater, so the earliest of equally busy minutes is kept.
    if (perMinute[minute] > figures.wavePeakRequests) {
      figures.wavePeakRequests = perMinute[minute];
      figures.wavePeakMinute = minute;
    }
  }
  return figures;
}

void WriteCsv(const LoadTally& tally, std::ostream& out) {
  out << "minute,day,requests,deliveries,succeeded,failed,unanswered\n";
  for (size_t minute = 0; minute < tally.requestsPerMinute.size(); ++minute) {
    // Four decimals are enough to tell neighbouring minutes apart, as one minute is about 0.0007
    // of a day: minute 1 gives 0.0007, minute 2 gives 0.0014 and minute 720 gives 0.5000.
    out << minute << ',' << Fixed(static_cast<double>(minute) / kMinutesPerDay, 4) << ','
        << tally.requestsPerMinute[minute] << ',' << tally.deliveriesPerMinute[minute] << ','
        << tally.succeededPerMinute[minute] << ',' << tally.failedPerMinute[minute] << ','
        << tally.unansweredPerMinute[minute] << '\n';
  }
}

// Only builds the script's text; the PNG appears when gnuplot runs it. A logarithmic axis cannot
// start at 0, and starting at 0.8 leaves a visible stroke for a minute with a single request.
// "noenhanced" keeps characters such as an underscore in the title from being read as markup.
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
         << "set key outside top center horizontal\n"
         // Minutes without a request have no place on a logarithmic axis. In a minute with requests of
         // several outcomes a later series covers the lower part of the earlier ones. Every request is in
         // one of the series, so the plot has a point to draw (gnuplot refuses one with none).
         << "plot " << Series(csvFile, 5, "#1f5fa8", "succeeded") << ", \\\n"
         << "     " << Series(csvFile, 6, "#c8322d", "failed") << ", \\\n"
         << "     " << Series(csvFile, 7, "#e0a000", "unanswered at the span's end") << "\n";
  return script.str();
}

// The main settings are always named, the optional ones only when in use, so the line stays short
// for a plain run. Shares become per cent: a churn of 0.01 reads "1 %/day".
std::string DescribeOptions(const FleetOptions& options) {
  std::ostringstream line;
  line << options.endpoints << " endpoints, " << options.days << " days, cycle " << options.cycleMinutes
       << " min, forcetime " << (options.forceTime.empty() ? "absent" : options.forceTime) << ", push window "
       << options.pushWindowSeconds << " s, churn " << options.churn * 100 << " %/day";
  // Tests whether a day was given, not its value, so a change on day 0 is named too.
  if (options.policyChangeDay)
    line << ", policy change on day " << *options.policyChangeDay;
  if (options.restartsPerDay > 0)
    line << ", " << options.restartsPerDay << " restarts/day";
  if (options.unwritable > 0)
    line << ", " << options.unwritable * 100 << " % of records unwritable";
  for (const Outage& outage : options.outages)
    line << ", outage " << outage.Text();
  if (options.serverDelaySeconds > 0)
    line << ", server delay " << options.serverDelaySeconds << " s";
  line << ", registtype " << options.registType;
  return line.str();
}

void WriteWaveTable(const LoadTally& tally, const FleetOptions& options, std::ostream& out) {
  // The whole span is put in front as a wave of its own, so its line gets its figures in the same
  // way as the others.
  std::vector<Wave> rows{{"span", 0, static_cast<int64_t>(tally.requestsPerMinute.size())}};
  for (Wave& wave : WavesOf(options))
    rows.push_back(std::move(wave));
  char line[256];
  // The column widths repeat those of the row format below; change both together or the headings
  // no longer stand over their columns.
  std::snprintf(line, sizeof(line), "%-24s %-16s  %-16s  %9s %9s %9s  %7s %7s %7s %7s  %s\n", "wave", "from",
                "to", "requests", "succeeded", "failed", "p50", "p99", "p99.9", "max", "busiest minute");
  out << line;
  for (const Wave& wave : rows) {
    const WaveFigures figures = WaveFiguresOf(tally, wave);
    // The casts match %llu on platforms where uint64_t is another type than unsigned long long. A
    // wave without requests has no busiest minute to name and shows "-".
    std::snprintf(line, sizeof(line), "%-24s %-16s  %-16s  %9llu %9llu %9llu  %7u %7u %7u %7u  %s\n",
                  wave.name.c_str(), LocalMinuteText(wave.startMinute).c_str(),
                  LocalMinuteText(wave.endMinute).c_str(), static_cast<unsigned long long>(figures.requests),
                  static_cast<unsigned long long>(figures.succeeded),
                  static_cast<unsigned long long>(figures.failed), figures.perMinute.p50,
                  figures.perMinute.p99, figures.perMinute.p999, figures.perMinute.max,
                  figures.requests > 0 ? LocalMinuteText(figures.busiestMinute).c_str() : "-");
    out << line;
  }
}

// One name and value per line, parted by a blank. The peak is that of the whole span, the push's
// own day included.
void WriteFigures(const LoadFigures& figures, std::ostream& out) {
  out << "requests_total " << figures.requestsTotal << '\n'
      << "peak_requests_per_minute " << figures.peakRequestsPerMinute << '\n'
      << "mean_requests_per_day " << Fixed(figures.meanRequestsPerDay, 1) << '\n';
}

}  // namespace orvel::fleet
