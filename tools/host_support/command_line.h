// The command line of a Windows program of the tools, as the system splits it.
#pragma once

#include <string>
#include <vector>

namespace orvel::sim {

// The program's arguments after its own name (CommandLineToArgvW); empty when the system cannot split
// the command line.
std::vector<std::wstring> CommandLineArguments();

}  // namespace orvel::sim
