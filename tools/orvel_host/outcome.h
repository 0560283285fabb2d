// The end of an invocation as the copy of orvel-host that was started sees it: the exit status, what went
// wrong, the finished runs and their expectations, and the two ways to show it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/orvel_host/json.h"

#include "tools/orvel_host/code_page_check.h"
#include "tools/orvel_host/golden_copy.h"

namespace orvel::sim {

enum ExitStatus : int {
  kExitOk = 0,                 // the scenario ran and every expectation held
  kExitExpectationFailed = 1,  // it ran, and an expectation or its golden copy did not hold
  kExitScenarioError = 2,      // a scenario or command line it cannot use
  kExitRunFailed = 3,  // the plug-in is missing or crashed, a call timed out, or the run was cut short
};

struct Outcome {
  std::string scenarioFile;
  std::optional<ExitStatus> failure;  // kExitScenarioError or kExitRunFailed, with `error`
  std::string error;
  Json plugin;          // text, or null before it is known
  Json layout;          // text, or null when unknown or left out (--stable, temporary folder)
  Json systemCodePage;  // number, or null before the runs start
  Json server;          // the scenario's base [server], or null when the scenario is unusable
  int runsPlanned = 0;
  std::vector<Json> runs;                 // as RenderRunJson gives them
  Json unfinished;                        // the log of the run a failure cut short, or null
  std::vector<CodePageWarning> warnings;  // the scenario's texts the runs' code page changes
  std::vector<std::string> preloaded;     // the DLLs loaded before the plug-in ([host] preload), in order
  std::optional<GoldenResult> golden;     // under --golden: the report against its golden copy

  ExitStatus Status() const;
  int ExpectationCount() const;
  int FailedExpectationCount() const;
};

// "ok", "expectation_failed", "scenario_error", "run_failed".
const char* StatusName(ExitStatus status);

// The one JSON document of --json (docs/orvel-host.schema.json describes it).
std::string RenderOutcomeJson(const Outcome& outcome);
// That document as a value, also one scenario's entry of the document of several.
Json OutcomeJson(const Outcome& outcome);
// The last line of the text report.
std::string SummaryLine(const Outcome& outcome);
// The warnings as lines of the text report, each starting "warning: ".
std::string WarningLines(const Outcome& outcome);

}  // namespace orvel::sim
