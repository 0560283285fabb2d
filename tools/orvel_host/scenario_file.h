// A scenario read from its file, with a clear message when the file cannot be one.
#pragma once

#include <optional>
#include <string>

#include "tools/orvel_host/scenario.h"

namespace orvel::sim {

// The scenario in the file at `path`, or nothing with `error` naming the file and what is wrong.
std::optional<Scenario> LoadScenario(const std::wstring& path, std::string& error);

}  // namespace orvel::sim
