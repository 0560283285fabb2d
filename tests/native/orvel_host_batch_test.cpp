// orvel-host's end of an invocation of several scenarios: the worst exit status, the summary line and the
// one JSON document with each scenario's.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/orvel_host/batch.h"
#include "tools/orvel_host/json.h"
#include "tools/orvel_host/outcome.h"

namespace orvel::sim {
namespace {

// An outcome that ends with `status`: a failure for 2 and 3, a run with a failed expectation for 1.
Outcome Ended(ExitStatus status, const std::string& file) {
  Outcome outcome;
  outcome.scenarioFile = file;
  if (status == kExitScenarioError || status == kExitRunFailed) {
    outcome.failure = status;
    outcome.error = "went wrong";
  }
  if (status == kExitExpectationFailed) {
    Json run = Json::object();
    Json expectation = Json::object();
    expectation["held"] = false;
    run["expectations"] = Json::array({expectation});
    outcome.runs.push_back(run);
  }
  return outcome;
}

TEST(OrvelHostBatch, TheWorstStatusEndsTheInvocationAndTheSummaryCountsEach) {
  struct Case {
    std::vector<ExitStatus> statuses;
    int planned;
    ExitStatus worst;
    const char* line;
  };
  const Case cases[] = {
      {{}, 0, kExitOk, "\n=== ok (exit 0): 0 of 0 scenarios ran\n"},
      {{kExitOk, kExitOk}, 2, kExitOk, "\n=== ok (exit 0): 2 of 2 scenarios ran: 2 ok\n"},
      {{kExitOk, kExitExpectationFailed, kExitOk},
       3,
       kExitExpectationFailed,
       "\n=== expectation_failed (exit 1): 3 of 3 scenarios ran: 2 ok, 1 expectation_failed\n"},
      {{kExitRunFailed, kExitScenarioError, kExitOk},
       3,
       kExitRunFailed,
       "\n=== run_failed (exit 3): 3 of 3 scenarios ran: 1 ok, 1 scenario_error, 1 run_failed\n"},
      // Cut short: fewer ran than were planned.
      {{kExitOk, kExitRunFailed},
       5,
       kExitRunFailed,
       "\n=== run_failed (exit 3): 2 of 5 scenarios ran: 1 ok, 1 run_failed\n"},
  };
  for (const Case& c : cases) {
    std::vector<Outcome> outcomes;
    for (const ExitStatus status : c.statuses)
      outcomes.push_back(Ended(status, "s" + std::to_string(outcomes.size()) + ".ini"));
    EXPECT_EQ(WorstStatus(outcomes), c.worst) << c.line;
    EXPECT_EQ(BatchSummaryLine(outcomes, c.planned), c.line);

    const Json document = Json::parse(RenderBatchJson(outcomes, c.planned), nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << c.line;
    EXPECT_EQ(document["exit_code"], static_cast<int>(c.worst)) << c.line;
    EXPECT_EQ(document["status"], StatusName(c.worst)) << c.line;
    EXPECT_EQ(document["summary"]["scenarios_planned"], c.planned);
    EXPECT_EQ(document["summary"]["scenarios_run"], static_cast<int>(outcomes.size()));
    ASSERT_EQ(document["scenarios"].size(), outcomes.size());
    for (const ExitStatus status : {kExitOk, kExitExpectationFailed, kExitScenarioError, kExitRunFailed}) {
      int count = 0;
      for (const ExitStatus ended : c.statuses)
        count += ended == status ? 1 : 0;
      EXPECT_EQ(document["summary"][StatusName(status)], count) << c.line << StatusName(status);
    }
    for (size_t i = 0; i < outcomes.size(); ++i)
      EXPECT_EQ(document["scenarios"][i]["exit_code"], static_cast<int>(c.statuses[i])) << c.line << i;
  }
}

}  // namespace
}  // namespace orvel::sim
