// Runs one test program the way the runner needs it: its own environment block and working folder, its
// standard output and error captured together through one pipe, standard input the NUL device, and a time
// limit after which the program and every process it started are ended together (a job object holds
// them). Never waits longer than the limit plus a few seconds, whatever the program or its children do.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orvel::wintest {

struct ChildRequest {
  std::wstring program;
  std::vector<std::wstring> arguments;
  // Set or replaced in the runner's own environment (names compared as Windows does, ignoring case).
  std::vector<std::pair<std::wstring, std::wstring>> environment;
  std::wstring workingDirectory;
  unsigned long limitMs = 0;
};

struct ChildResult {
  bool started = false;
  std::string startError;  // why it could not be started
  bool timedOut = false;
  unsigned long exitCode = 0;
  std::string output;  // the bytes it wrote; only the last part when it wrote more than the cap
  double seconds = 0;
};

ChildResult RunChild(const ChildRequest& request);

// A command line from which the program's C runtime reads back exactly `arguments`.
std::wstring CommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments);

// The runner's environment with `overrides` applied, sorted by name as CreateProcessW wants the block.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& overrides);

}  // namespace orvel::wintest
