// Every key of a scenario's sections in one table: the key, how its value is read into the scenario,
// whether a run's own section ([policy.N], ...) may set it, and what it makes the agent-library double
// read. The known-key lists of the scenario's error messages, the rules of the run sections, the doubles'
// scripts and the check of the README's scenario table all come from it, so that a new key is one row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/orvel_host/ini_text.h"
#include "tools/orvel_host/layout.h"
#include "tools/orvel_host/scenario.h"

namespace orvel::sim {

struct ScenarioKey {
  std::string_view section;  // the base section: "host", "policy", "params", "user", "server", "record"
                             // or "expect"
  std::string_view name;     // the key as written; for a family of keys its general form ("record.<key>")
  std::string_view shown;    // how the known-key list shows it ("log, log.2, ..."); empty: the name
  // Whether `key` is one of this row's; null: the name alone is.
  bool (*matches)(const std::string& key);
  // Reads the value into its place in the scenario; an [expect] row only checks it. Returns the mistake,
  // or empty text.
  std::string (*read)(const IniEntry& entry, Scenario& scenario);
  bool perRun;  // a run's own section may set it
  // Adds what the key makes the double read to the double's script ("doubles.ini"); null: the double
  // reads nothing of it (the key goes into the message, the record or orvel-host's own settings).
  void (*script)(const Scenario& scenario, ScriptEntries& entries);
  // The pause without log lines the key scripts into a run (a double that blocks before it returns), which
  // the quiet time must outlast; null: the key makes nobody wait.
  uint32_t (*delayMs)(const Scenario& scenario);
};

// The rows, section by section, in the order the known-key lists give them.
const std::vector<ScenarioKey>& ScenarioKeys();

// The row of `key` in the base section `section`; null when the section has no such key.
const ScenarioKey* FindScenarioKey(std::string_view section, const std::string& key);

// The base sections in the table's order, and those a run may have its own section of ("policy" for
// [policy.N]).
std::vector<std::string> ScenarioSections();
std::vector<std::string> PerRunSections();

// The message for a key that `section` does not have, with the section's known keys.
std::string UnknownKeyMessage(std::string_view section);

// The double's script of the scenario: what the rows of `section` ("server", "user") add, in order.
ScriptEntries DoubleScript(std::string_view section, const Scenario& scenario);

}  // namespace orvel::sim
