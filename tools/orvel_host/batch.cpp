#include "tools/orvel_host/batch.h"

#include <algorithm>

namespace orvel::sim {

ExitStatus WorstStatus(const std::vector<Outcome>& outcomes) {
  ExitStatus worst = kExitOk;
  for (const Outcome& outcome : outcomes)
    worst = std::max(worst, outcome.Status());
  return worst;
}

std::string BatchSummaryLine(const std::vector<Outcome>& outcomes, int planned) {
  const ExitStatus worst = WorstStatus(outcomes);
  std::string counts;
  for (const ExitStatus status : {kExitOk, kExitExpectationFailed, kExitScenarioError, kExitRunFailed}) {
    const auto count = std::count_if(outcomes.begin(), outcomes.end(),
                                     [status](const Outcome& outcome) { return outcome.Status() == status; });
    if (count > 0)
      counts += (counts.empty() ? "" : ", ") + std::to_string(count) + " " + StatusName(status);
  }
  std::string line = "\n=== " + std::string(StatusName(worst)) + " (exit " +
                     std::to_string(static_cast<int>(worst)) + "): " + std::to_string(outcomes.size()) +
                     " of " + std::to_string(planned) + " scenarios ran";
  if (!counts.empty())
    line += ": " + counts;
  return line + "\n";
}

std::string RenderBatchJson(const std::vector<Outcome>& outcomes, int planned) {
  const ExitStatus worst = WorstStatus(outcomes);
  Json root = Json::object();
  root["exit_code"] = static_cast<int>(worst);
  root["status"] = StatusName(worst);
  Json& scenarios = root["scenarios"] = Json::array();
  Json& summary = root["summary"] = Json::object();
  summary["scenarios_planned"] = planned;
  summary["scenarios_run"] = static_cast<int>(outcomes.size());
  for (const ExitStatus status : {kExitOk, kExitExpectationFailed, kExitScenarioError, kExitRunFailed})
    summary[StatusName(status)] = 0;
  for (const Outcome& outcome : outcomes) {
    scenarios.push_back(OutcomeJson(outcome));
    summary[StatusName(outcome.Status())] = summary[StatusName(outcome.Status())].get<int>() + 1;
  }
  return DumpJson(root, 2) + "\n";
}

}  // namespace orvel::sim
