// What became of one test, and how the runner writes it: the line per test and the summary line.
#pragma once

#include <string>

#include "tools/wintest/manifest.h"

namespace orvel::wintest {

enum class Verdict { kPassed, kFailed, kSkipped };

struct TestResult {
  Verdict verdict = Verdict::kSkipped;
  // Why it failed ("exit code 1", "timed out after 300 s") or was skipped; empty when it passed.
  std::string reason;
  double seconds = 0;
  // The test's standard output and error as it wrote them, its last part where it wrote much.
  std::string output;
};

// "passed   plugin_abi_test (0.23 s)", "failed   stress_test (300.01 s): timed out after 300 s".
std::string ResultLine(const std::string& name, const TestResult& result);
// "12 passed, 0 failed" and, when some were skipped, ", 3 skipped".
std::string SummaryLine(int passed, int failed, int skipped);
// The last `count` lines of a test's output.
std::string LastLines(const std::string& output, int count);

}  // namespace orvel::wintest
