#include "tools/orvel_host/outcome.h"

#include "tools/orvel_host/utf8_text.h"

namespace orvel::sim {

ExitStatus Outcome::Status() const {
  if (failure)
    return *failure;
  const bool goldenFailed = golden && !golden->held && !golden->written;
  return FailedExpectationCount() > 0 || goldenFailed ? kExitExpectationFailed : kExitOk;
}

int Outcome::ExpectationCount() const {
  int count = 0;
  for (const Json& run : runs)
    count += static_cast<int>(MemberOrNull(run, "expectations").size());
  return count;
}

int Outcome::FailedExpectationCount() const {
  int count = 0;
  for (const Json& run : runs)
    for (const Json& expectation : MemberOrNull(run, "expectations"))
      count += expectation.value("held", false) ? 0 : 1;
  return count;
}

const char* StatusName(ExitStatus status) {
  switch (status) {
    case kExitOk:
      return "ok";
    case kExitExpectationFailed:
      return "expectation_failed";
    case kExitScenarioError:
      return "scenario_error";
    case kExitRunFailed:
      return "run_failed";
  }
  // Reached for an int value that matches no enumerator, which the fixed underlying type permits.
  return "run_failed";
}

std::string RenderOutcomeJson(const Outcome& outcome) {
  return DumpJson(OutcomeJson(outcome), 2) + "\n";
}

Json OutcomeJson(const Outcome& outcome) {
  const ExitStatus status = outcome.Status();
  Json root = Json::object();
  root["exit_code"] = static_cast<int>(status);
  root["status"] = StatusName(status);
  root["error"] = outcome.failure ? Json(RepairedUtf8(outcome.error)) : Json();
  root["scenario"] = RepairedUtf8(outcome.scenarioFile);
  root["plugin"] = outcome.plugin;
  Json& preloaded = root["preloaded"] = Json::array();
  for (const std::string& file : outcome.preloaded)
    preloaded.push_back(RepairedUtf8(file));
  root["layout"] = outcome.layout;
  root["systemCodePage"] = outcome.systemCodePage;
  root["server"] = outcome.server;
  Json& runs = root["runs"] = Json::array();
  Json& expectations = root["expectations"] = Json::array();
  for (const Json& run : outcome.runs) {
    runs.push_back(run);
    for (const Json& expectation : MemberOrNull(run, "expectations"))
      expectations.push_back(expectation);
  }
  root["unfinished"] = outcome.unfinished;
  Json& warnings = root["warnings"] = Json::array();
  for (const CodePageWarning& warning : outcome.warnings) {
    Json entry = Json::object();
    entry["line"] = warning.entry.line;
    entry["section"] = warning.entry.section;
    entry["key"] = warning.entry.key;
    entry["value"] = warning.entry.value;
    entry["codePage"] = warning.codePage;
    entry["becomes"] = warning.becomes;
    entry["message"] = warning.Describe(outcome.scenarioFile);
    warnings.push_back(entry);
  }
  if (outcome.golden) {
    const GoldenResult& golden = *outcome.golden;
    Json& entry = root["golden"] = Json::object();
    entry["file"] = golden.file;
    entry["held"] = golden.held;
    entry["written"] = golden.written;
    entry["missing"] = golden.missing;
    if (golden.difference) {
      entry["line"] = static_cast<unsigned>(golden.line);
      Json& difference = entry["difference"] = Json::object();
      difference["position"] = static_cast<unsigned>(golden.difference->position);
      difference["expected"] = RepairedUtf8(golden.difference->expected);
      difference["actual"] = RepairedUtf8(golden.difference->actual);
    }
  } else {
    root["golden"] = Json();
  }
  Json& summary = root["summary"] = Json::object();
  summary["runs_planned"] = outcome.runsPlanned;
  summary["runs_finished"] = static_cast<int>(outcome.runs.size());
  summary["expectations"] = outcome.ExpectationCount();
  summary["expectations_failed"] = outcome.FailedExpectationCount();
  return root;
}

std::string SummaryLine(const Outcome& outcome) {
  const ExitStatus status = outcome.Status();
  const int failed = outcome.FailedExpectationCount();
  return "\n== " + std::string(StatusName(status)) + " (exit " + std::to_string(static_cast<int>(status)) +
         "): " + std::to_string(outcome.runs.size()) + " of " + std::to_string(outcome.runsPlanned) +
         " runs finished, " + std::to_string(outcome.ExpectationCount() - failed) + " expectations held, " +
         std::to_string(failed) + " failed" + (outcome.failure ? "; " + RepairedUtf8(outcome.error) : "") +
         (status == kExitExpectationFailed && failed == 0 ? "; the golden copy did not hold" : "") + "\n";
}

std::string WarningLines(const Outcome& outcome) {
  std::string lines;
  for (const CodePageWarning& warning : outcome.warnings)
    lines += "warning: " + RepairedUtf8(warning.Describe(outcome.scenarioFile)) + "\n";
  return lines;
}

}  // namespace orvel::sim
