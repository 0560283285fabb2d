// The copy of orvel-host a person or script starts: checks the command line's scenario and kit, prepares
// the agent folder, starts its own copy there (driver.h) under the chosen code page, shows each run as
// the copy reports it, and ends with the outcome (outcome.h): the text report or the one JSON document.
#pragma once

#include "tools/orvel_host/options.h"
#include "tools/orvel_host/outcome.h"

namespace orvel::sim {

// Runs every scenario of the command line in turn (a folder: its *.ini files in name order), reports each,
// and gives the worst exit status. One scenario file alone gives the report of one scenario.
int Launch(const Options& options);

// Runs one scenario, showing its report as it goes unless --json, and gives its outcome; the text of the
// report is added to `transcript` either way.
Outcome RunScenario(const Options& options, const std::wstring& scenario, std::string& transcript);

// Whether Ctrl-C (or a signal through cmake/wine-run) interrupted the runs.
bool Interrupted();

// Shows an outcome the way the options ask for (text or JSON) and gives its exit status.
int Finish(const Outcome& outcome, bool json);

}  // namespace orvel::sim
