// The copy of orvel-host a person or script starts: checks the command line's scenario and kit, prepares
// the agent folder, starts its own copy there (driver.h) under the chosen code page, shows each run as
// the copy reports it, and ends with the outcome (outcome.h): the text report or the one JSON document.
#pragma once

#include "tools/orvel_host/options.h"
#include "tools/orvel_host/outcome.h"

namespace orvel::sim {

int Launch(const Options& options);

// Shows an outcome the way the options ask for (text or JSON) and gives its exit status.
int Finish(const Outcome& outcome, bool json);

}  // namespace orvel::sim
