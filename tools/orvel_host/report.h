// What orvel-host saw in a run of a scenario, and the two ways it shows it: text for a person, JSON for
// scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/orvel_host/json.h"

#include "tools/orvel_host/scenario.h"
#include "tools/orvel_host/simulator_bus.h"
#include "tools/orvel_host/text_difference.h"
#include "tools/orvel_host/utf8_text.h"

namespace orvel::sim {

// A file an agent-library double wrote into its "received" folder: "<double>-<what>-<n>.bin".
struct ReceivedFile {
  std::string library;  // "kelmRegist", "NAXGetUserDll"
  std::string what;     // what the double received, e.g. "request"
  int number = 0;       // counts from 1 per double and kind
  std::string bytes;    // exactly as received
};

// What became of one expectation after its run.
struct ExpectationResult {
  int run = 0;
  std::string key;
  std::string expected;
  std::string actual;  // "absent" for a record key the run left out
  bool held = false;
  int line = 0;                              // of the scenario file
  std::optional<TextDifference> difference;  // where a value that did not hold parts from the expected one
};

struct RunReport {
  int number = 0;                // from 1
  std::vector<BusEvent> events;  // elapsedMs counts from the start of the run
  RunEnd end = RunEnd::kQuiet;
  uint32_t runMs = 0;    // from execute to the end of the wait
  uint32_t closeMs = 0;  // how long the close message took
  std::vector<ReceivedFile> received;
  bool requestPending = false;  // a request to the registration library had not returned when the wait ended
  std::vector<std::pair<std::string, std::string>> record;  // section "SYSTEM" after the run
  std::vector<ExpectationResult> expectations;
};

struct OutputOptions {
  bool pretty = false;   // indent the RegInfo document
  bool stable = false;   // leave out time stamps, durations and source positions
  bool sources = false;  // with `stable`: keep the log lines' source positions

  bool ShowsSources() const { return !stable || sources; }
};

// One run as text for a person and as a JSON object, against the scenario as that run saw it
// (Scenario::ForRun).
std::string RenderRunText(const RunReport& run, const Scenario& scenario, const OutputOptions& options);
Json RenderRunJson(const RunReport& run, const Scenario& scenario, const OutputOptions& options);

// A run's bus events (log lines and notifications, in order) as the text report lists them, and as the
// "log" and "notifications" arrays of a JSON object.
std::string RenderEventsText(const std::vector<BusEvent>& events, const OutputOptions& options);
// The heading of that list.
std::string EventsHeading(const OutputOptions& options);
void AddEventsJson(Json& object, const std::vector<BusEvent>& events, const OutputOptions& options);

// One received file as the JSON's "received" arrays list it.
Json ReceivedJson(const ReceivedFile& file, const OutputOptions& options);
// Received files as the text report's list of them, one line each ("  kelmRegist request (41 bytes): ...").
std::string RenderReceivedLines(const std::vector<ReceivedFile>& files);

Json ExpectationJson(const ExpectationResult& result);
// The scripted status and answer of the registration library.
Json ScriptedServerJson(const Server& server);

// Sets `object[key]` to text for arbitrary bytes: the bytes themselves when they are UTF-8, else with
// U+FFFD for what is not, and the exact bytes in hexadecimal beside it as `object[key + "_hex"]`.
void SetText(Json& object, const std::string& key, const std::string& bytes);

// Whether the server's scripted answer came back within the run: a scripted delay may outlast the wait.
bool ServerAnswered(const RunReport& run, const Scenario& scenario);

// A record value as --stable shows it: a time stamp of the record's form becomes "<time stamp>".
std::string StableRecordValue(const std::string& key, const std::string& value, const OutputOptions& options);

// A one-line XML document with one element per line, indented by depth.
std::string IndentXml(const std::string& document);

}  // namespace orvel::sim
