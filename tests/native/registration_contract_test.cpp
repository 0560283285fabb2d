// The registration library's contract (tests/contracts/registration_exchanges.h) on the native lane's two
// models: the tests' scripted FakeRegistration, and fleet-sim's simulated machine, whose server writes its
// own answers and is only ever up or down.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "tests/contracts/registration_exchanges.h"
#include "tests/native/support/agent_paths.h"
#include "tests/native/support/fake_platform.h"
#include "tests/native/support/fake_registration.h"
#include "tools/fleet_sim/simulated_machine.h"

namespace orvel {
namespace {

using contract::RegistrationExchange;
using contract::RegistrationExchanges;
using contract::RegistrationScript;

TEST(RegistrationContract, TheFakeRegistrationPlaysEveryExchange) {
  for (const RegistrationExchange& exchange : RegistrationExchanges()) {
    SCOPED_TRACE(exchange.name);
    testing::FakePlatform platform;
    testing::FakeRegistration library;
    platform.libraries[testing::kAgentRegistLibraryPath] = testing::FakeRegistration::Table();
    library.createGivesNull = exchange.script.interfaceNull;
    library.status = exchange.script.status;
    library.answer = exchange.script.answer;
    library.accept = exchange.script.accept;
    library.delayMs = exchange.script.delayMs;

    std::string problem;
    const contract::RegistrationSeen seen = contract::Exchange(platform, testing::kAgentFolder, problem);
    ASSERT_EQ(problem, "");
    for (const std::string& disagreement : contract::Disagreements(exchange, seen))
      ADD_FAILURE() << disagreement;
  }
}

// Fleet-sim's server answers every request with the user's details while it is up, and with its outage
// status and no text while it is down; it always gives an interface and takes every document at once.
// The exchanges it plays are those; the others, and why it has no need of them:
const std::map<std::string, const char*> kNotSimulated = {
    {"a failure status with a text", "an outage is the simulated server's only failure"},
    {"a failure status with an empty text", "an outage is the simulated server's only failure"},
    {"success without an answer text", "the simulated server always answers with the user's details"},
    {"success with a text that is no JSON document", "the simulated server always answers JSON"},
    {"no interface", "the simulated agent is always installed whole"},
    {"a refused RegInfo document", "the simulated agent takes every document"},
    {"a late answer", "the simulator moves its own clock; a request takes no simulated time"},
};

// The machine as one exchange needs it: the server up, or down (an outage around the push's start).
struct SimulatedExchange {
  explicit SimulatedExchange(bool serverDown)
      : outages(serverDown ? std::vector<fleet::Outage>{{0, 8, 2.0}} : std::vector<fleet::Outage>{}),
        tally(60),
        machine(7, true, outages, tally),
        scope(machine) {}
  std::vector<fleet::Outage> outages;
  fleet::LoadTally tally;
  fleet::SimulatedMachine machine;
  fleet::MachineScope scope;
};

TEST(RegistrationContract, FleetSimsMachinePlaysTheUpAndDownServer) {
  int played = 0;
  for (const RegistrationExchange& exchange : RegistrationExchanges()) {
    SCOPED_TRACE(exchange.name);
    const RegistrationScript& script = exchange.script;
    const bool up = script.status == 0 && script.answer && !script.interfaceNull && script.accept == 1 &&
                    script.delayMs == 0 && exchange.seen.answered;
    const bool down = script.status != 0 && !script.answer && !script.interfaceNull && script.accept == 1 &&
                      script.delayMs == 0;
    ASSERT_EQ(!up && !down, kNotSimulated.count(exchange.name) == 1)
        << "an exchange the simulator plays is listed as one it does not, or the other way round";
    if (!up && !down)
      continue;
    ++played;
    SimulatedExchange simulated(down);
    std::string problem;
    const contract::RegistrationSeen seen = contract::Exchange(simulated.machine, u"C:\\Agent", problem);
    ASSERT_EQ(problem, "");
    // The server's answer is the simulated user's, not the table's text.
    for (const std::string& disagreement : contract::Disagreements(exchange, seen, false))
      ADD_FAILURE() << disagreement;
    EXPECT_EQ(seen.text.find(u"\"user\":{"), up ? 1u : std::u16string::npos) << contract::Shown(seen.text);
  }
  EXPECT_EQ(played, 2);
}

}  // namespace
}  // namespace orvel
