// --junit FILE: the results as JUnit XML, one <testcase> per test of the run (skipped ones with
// <skipped>, failed ones with <failure> holding the last lines of their output), for CI systems and for
// whoever reads the results of a run on another machine.
#pragma once

#include <string>
#include <vector>

#include "tools/wintest/result.h"

namespace orvel::wintest {

struct NamedResult {
  std::string name;
  TestResult result;  // its output already in UTF-8
};

// The whole document, UTF-8. A character that XML 1.0 cannot carry (control characters but tab and line
// ends, U+FFFE, U+FFFF, bytes that are not UTF-8) appears as U+FFFD.
std::string JunitDocument(const std::string& suite, const std::vector<NamedResult>& results, int tailLines);

}  // namespace orvel::wintest
