#include "tools/orvel_host/outcome.h"

#include "tools/orvel_host/utf8_text.h"

namespace orvel::host {

ExitStatus Outcome::Status() const {
  if (failure)
    return *failure;
  return FailedExpectationCount() > 0 ? kExitExpectationFailed : kExitOk;
}

int Outcome::ExpectationCount() const {
  int count = 0;
  for (const Json::Value& run : runs)
    count += static_cast<int>(run["expectations"].size());
  return count;
}

int Outcome::FailedExpectationCount() const {
  int count = 0;
  for (const Json::Value& run : runs)
    for (const Json::Value& expectation : run["expectations"])
      count += expectation["held"].asBool() ? 0 : 1;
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
  return "run_failed";
}

std::string RenderOutcomeJson(const Outcome& outcome) {
  const ExitStatus status = outcome.Status();
  Json::Value root(Json::objectValue);
  root["exit_code"] = static_cast<int>(status);
  root["status"] = StatusName(status);
  root["error"] = outcome.failure ? Json::Value(RepairedUtf8(outcome.error)) : Json::Value(Json::nullValue);
  root["scenario"] = RepairedUtf8(outcome.scenarioFile);
  root["plugin"] = outcome.plugin;
  Json::Value& preloaded = root["preloaded"] = Json::Value(Json::arrayValue);
  for (const std::string& file : outcome.preloaded)
    preloaded.append(RepairedUtf8(file));
  root["layout"] = outcome.layout;
  root["systemCodePage"] = outcome.systemCodePage;
  root["server"] = outcome.server;
  Json::Value& runs = root["runs"] = Json::Value(Json::arrayValue);
  Json::Value& expectations = root["expectations"] = Json::Value(Json::arrayValue);
  for (const Json::Value& run : outcome.runs) {
    runs.append(run);
    for (const Json::Value& expectation : run["expectations"])
      expectations.append(expectation);
  }
  root["unfinished"] = outcome.unfinished;
  Json::Value& warnings = root["warnings"] = Json::Value(Json::arrayValue);
  for (const CodePageWarning& warning : outcome.warnings) {
    Json::Value entry(Json::objectValue);
    entry["line"] = warning.entry.line;
    entry["section"] = warning.entry.section;
    entry["key"] = warning.entry.key;
    entry["value"] = warning.entry.value;
    entry["codePage"] = warning.codePage;
    entry["becomes"] = warning.becomes;
    entry["message"] = warning.Describe(outcome.scenarioFile);
    warnings.append(entry);
  }
  Json::Value& summary = root["summary"] = Json::Value(Json::objectValue);
  summary["runs_planned"] = outcome.runsPlanned;
  summary["runs_finished"] = static_cast<int>(outcome.runs.size());
  summary["expectations"] = outcome.ExpectationCount();
  summary["expectations_failed"] = outcome.FailedExpectationCount();
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, root) + "\n";
}

std::string SummaryLine(const Outcome& outcome) {
  const ExitStatus status = outcome.Status();
  const int failed = outcome.FailedExpectationCount();
  return "\n== " + std::string(StatusName(status)) + " (exit " + std::to_string(static_cast<int>(status)) +
         "): " + std::to_string(outcome.runs.size()) + " of " + std::to_string(outcome.runsPlanned) +
         " runs finished, " + std::to_string(outcome.ExpectationCount() - failed) + " expectations held, " +
         std::to_string(failed) + " failed" + (outcome.failure ? "; " + RepairedUtf8(outcome.error) : "") +
         "\n";
}

std::string WarningLines(const Outcome& outcome) {
  std::string lines;
  for (const CodePageWarning& warning : outcome.warnings)
    lines += "warning: " + RepairedUtf8(warning.Describe(outcome.scenarioFile)) + "\n";
  return lines;
}

}  // namespace orvel::host
