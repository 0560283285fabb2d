// Runs the selected tests of a bundle: at most `jobs` at a time, never two that share a lock, each under
// its own time limit; a test that needs another ANSI code page than the system's is skipped.
#pragma once

#include <functional>
#include <vector>

#include "tools/wintest/manifest.h"
#include "tools/wintest/result.h"

namespace orvel::wintest {

// What became of `test` on a system whose ANSI code page is `systemCodePage`.
TestResult RunTest(const TestCase& test, unsigned systemCodePage);

// The results in the order of `tests`; `finished` is called (never twice at once) as each ends.
std::vector<TestResult> RunTests(const std::vector<const TestCase*>& tests,
                                 unsigned systemCodePage,
                                 int jobs,
                                 const std::function<void(const TestCase&, const TestResult&)>& finished);

}  // namespace orvel::wintest
