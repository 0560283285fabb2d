// The copy of orvel-host inside the agent folder: drives the plug-in through the scenario's runs and tells
// the copy that started it about each run as soon as it is over (channel.h).
#pragma once

#include "tools/orvel_host/options.h"

namespace orvel::sim {

// The exit status of the driving copy; what happened goes out as messages.
int Drive(const Options& options);

}  // namespace orvel::sim
