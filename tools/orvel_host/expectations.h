// Checks a scenario's [expect] sections against what a run showed.
#pragma once

#include <vector>

#include "tools/orvel_host/report.h"
#include "tools/orvel_host/scenario.h"

namespace orvel::host {

// The results for every expectation of `run`, in the order of the file.
std::vector<ExpectationResult> CheckExpectations(const std::vector<Expectation>& expectations,
                                                 const RunReport& run);

}  // namespace orvel::host
