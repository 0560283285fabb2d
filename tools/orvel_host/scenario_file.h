// A scenario read from its file, with a clear message when the file cannot be one.
#pragma once

#include <optional>
#include <string>

#include "tools/orvel_host/scenario.h"

namespace orvel::sim {

// The scenario in the file at `path`, or nothing with `error` naming the file and what is wrong.
std::optional<Scenario> LoadScenario(const std::wstring& path, std::string& error);

// Reads the file of [server] answer_file, relative to `scenarioFolder`, into the scenario; false with
// `error` naming its line when it cannot be read.
bool LoadAnswerFile(Scenario& scenario, const std::wstring& scenarioFolder, FileError& error);

}  // namespace orvel::sim
