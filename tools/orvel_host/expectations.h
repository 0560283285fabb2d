// Checks a scenario's [expect] sections against what a run showed.
#pragma once

#include <string>
#include <vector>

#include "tools/orvel_host/report.h"
#include "tools/orvel_host/scenario.h"

namespace orvel::sim {

// The results for every expectation of `run`, in the order of the file; `codePage` is the run's system
// code page, in which a `request` expectation's text is compared with the bytes sent.
std::vector<ExpectationResult> CheckExpectations(const std::vector<Expectation>& expectations,
                                                 const RunReport& run,
                                                 unsigned int codePage);

// The bytes a `request` expectation stands for: UTF-8 text in `codePage`; a value with bytes that are not
// UTF-8 (\xHH escapes such as "M\xFCller" or "\xD5\xC5") byte for byte as written.
std::string ExpectedBytes(const std::string& expected, unsigned int codePage);

}  // namespace orvel::sim
