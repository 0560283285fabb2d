// What orvel-host saw while it drove a scenario, and the two ways it shows it: text for a person, JSON
// for scripts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/orvel_host/bus_recorder.h"
#include "tools/orvel_host/scenario.h"

namespace orvel::host {

// A file an agent-library double wrote into its "received" folder: "<double>-<what>-<n>.bin".
struct ReceivedFile {
  std::string library;  // "kelmRegist", "NAXGetUserDll"
  std::string what;     // what the double received, e.g. "request"
  int number = 0;       // counts from 1 per double and kind
  std::string bytes;    // exactly as received
};

struct RunReport {
  int number = 0;  // from 1
  std::vector<BusEvent> events;
  RunEnd end = RunEnd::kQuiet;
  uint32_t runMs = 0;    // from execute to the end of the wait
  uint32_t closeMs = 0;  // how long the close message took
  std::vector<ReceivedFile> received;
  std::vector<std::pair<std::string, std::string>> record;  // section "SYSTEM" after the run
};

struct SessionReport {
  std::string scenarioFile;
  std::string layout;  // the agent folder
  std::string plugin;
  uint32_t systemCodePage = 0;
  const Scenario* scenario = nullptr;
  std::vector<RunReport> runs;
};

struct OutputOptions {
  bool pretty = false;  // indent the RegInfo document
};

std::string RenderText(const SessionReport& report, const OutputOptions& options);
std::string RenderJson(const SessionReport& report, const OutputOptions& options);

// Bytes as a person can read them on one line: printable ASCII as it is, a backslash doubled, and every
// other byte as \xHH (line feed included), so nothing of the exact bytes is hidden.
std::string ShowBytes(const std::string& bytes);
// A one-line XML document with one element per line, indented by depth.
std::string IndentXml(const std::string& document);

}  // namespace orvel::host
