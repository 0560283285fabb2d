// The agent folder as --stable shows it: "<agent>" wherever a text names it, since a temporary folder's
// name differs from run to run.
#pragma once

#include <string>
#include <vector>

#include "tools/orvel_host/simulator_bus.h"

namespace orvel::sim {

inline constexpr char kAgentFolderMark[] = "<agent>";

// `text` with every occurrence of `folder` (ASCII letters in either case, as Windows compares paths) that
// is not the start of a longer name replaced by kAgentFolderMark; `text` itself for an empty `folder`.
std::u16string HideFolder(const std::u16string& text, const std::u16string& folder);
std::string HideFolder(const std::string& text, const std::string& folder);

// The log lines and record values of a run with the agent folder hidden.
void HideFolder(std::vector<BusEvent>& events, const std::u16string& folder);
void HideFolder(std::vector<std::pair<std::string, std::string>>& record, const std::string& folder);

}  // namespace orvel::sim
