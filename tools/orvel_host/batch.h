// Several scenarios in one invocation: the worst exit status and the report that ends the invocation (one
// summary line, or one JSON document with a "scenarios" array). scenario_file.h finds the files.
#pragma once

#include <string>
#include <vector>

#include "tools/orvel_host/outcome.h"

namespace orvel::sim {

// The highest of the outcomes' exit statuses (0 for none).
ExitStatus WorstStatus(const std::vector<Outcome>& outcomes);

// The last line of a text report of several scenarios: how many ended how, and the exit status.
std::string BatchSummaryLine(const std::vector<Outcome>& outcomes, int planned);

// The one JSON document of --json for several scenarios: each scenario's document in "scenarios".
std::string RenderBatchJson(const std::vector<Outcome>& outcomes, int planned);

}  // namespace orvel::sim
