// The JUnit XML report of --junit FILE, as CI systems read test results: one test suite per scenario, one
// test case per expectation (class name the scenario's file name, name the expectation's key and line),
// a <failure> with expected and actual for one that did not hold, an <error> for a scenario that cannot
// be used or runs that failed, and a test case for the golden copy under --golden.
#pragma once

#include <string>
#include <vector>

#include "tools/orvel_host/outcome.h"

namespace orvel::sim {

std::string RenderJUnit(const std::vector<Outcome>& outcomes);

// Text as XML character data or an attribute value: the five special characters as references, bytes
// that are not UTF-8 as U+FFFD, and the control characters XML 1.0 cannot carry as "\xHH".
std::string XmlText(const std::string& text);

}  // namespace orvel::sim
