/*
 * Formats the text lines of a run's report and cuts long output down to its tail.
 */
#include "tools/wintest/result.h"

#include <cstdio>

namespace orvel::wintest {

std::string ResultLine(const std::string& name, const TestResult& result) {
  if (result.verdict == Verdict::kSkipped)
    return "skipped  " + name + ": " + result.reason;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f s", result.seconds);
  // The verdict words are padded to the same width as "skipped  ", so the names line up. A reason
  // is added to a passed test too, if it has one.
  std::string line =
      (result.verdict == Verdict::kPassed ? "passed   " : "failed   ") + name + " (" + seconds + ")";
  if (!result.reason.empty())
    line += ": " + result.reason;
  return line;
}

std::string SummaryLine(int passed, int failed, int skipped) {
  std::string line = std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
  if (skipped > 0)
    line += ", " + std::to_string(skipped) + " skipped";
  return line;
}

std::string LastLines(const std::string& output, int count) {
  size_t end = output.size();
  // A last line without its line feed counts as a line; a final line feed does not start another.
  if (end > 0 && output[end - 1] == '\n')
    --end;
  size_t start = end;
  // Walks back until it has met `count` line feeds: "a\nb\nc\n" with 2 stops behind the first one
  // and gives "b\nc\n". With fewer lines than that, the whole output is returned.
  for (int lines = 0; start > 0; --start) {
    if (output[start - 1] == '\n' && ++lines == count)
      break;
  }
  return output.substr(start);
}

}  // namespace orvel::wintest
