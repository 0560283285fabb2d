// Scenarios read from their files, with a clear message when a file cannot be one, and the files that
// the command line's folders hold.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/orvel_host/scenario.h"

namespace orvel::sim {

// The scenario in the file at `path`, or nothing with `error` naming the file and what is wrong.
std::optional<Scenario> LoadScenario(const std::wstring& path, std::string& error);

// Reads the file of [server] answer_file, relative to `scenarioFolder`, into the scenario; false with
// `error` naming its line when it cannot be read.
bool LoadAnswerFile(Scenario& scenario, const std::wstring& scenarioFolder, FileError& error);

// The scenario files of the command line in order: a file as it is, a folder as its *.ini files in name
// order. False with `error` for a folder that holds none.
bool ExpandScenarios(const std::vector<std::wstring>& arguments,
                     std::vector<std::wstring>& files,
                     std::string& error);

}  // namespace orvel::sim
