#include "tools/orvel_host/expectations.h"

#include "tools/orvel_host/received_kinds.h"
#include "tools/orvel_host/win_text.h"

namespace orvel::host {
namespace {

const char kAbsent[] = "absent";

// The decoded text of the run's last file of `what` from the registration library, if it has one.
std::optional<std::string> LastReceived(const RunReport& run, const std::string& what) {
  std::optional<std::string> text;
  for (const ReceivedFile& file : run.received)
    if (file.library == "kelmRegist" && file.what == what)
      text = DecodeReceived(file, KindOf(file));
  return text;
}

ExpectationResult Check(const Expectation& expectation, const RunReport& run) {
  ExpectationResult result;
  result.run = run.number;
  result.key = expectation.key;
  result.expected = expectation.expected;
  result.line = expectation.line;
  const std::string& key = expectation.key;
  if (key == "request" || key == "reginfo") {
    const std::optional<std::string> text = LastReceived(run, key);
    result.actual = text ? *text : std::string("(none received)");
    result.held = text && *text == expectation.expected;
  } else if (key == "notifications") {
    int count = 0;
    for (const BusEvent& event : run.events)
      count += event.kind == BusEvent::Kind::kNotification ? 1 : 0;
    result.actual = std::to_string(count);
    result.held = result.actual == expectation.expected;
  } else if (key.rfind("record.", 0) == 0) {
    std::optional<std::string> found;
    for (const auto& [name, value] : run.record)
      if (name == key.substr(7))
        found = value;
    result.actual = found ? *found : kAbsent;
    result.held = expectation.expected == kAbsent ? !found : found && *found == expectation.expected;
  } else {
    result.actual = "(no log line contains it)";
    for (const BusEvent& event : run.events) {
      const std::string line = WideToUtf8(event.text.c_str());
      if (event.kind == BusEvent::Kind::kLog && line.find(expectation.expected) != std::string::npos) {
        result.actual = line;
        result.held = true;
        break;
      }
    }
  }
  return result;
}

}  // namespace

std::vector<ExpectationResult> CheckExpectations(const std::vector<Expectation>& expectations,
                                                 const RunReport& run) {
  std::vector<ExpectationResult> results;
  for (const Expectation& expectation : expectations)
    results.push_back(Check(expectation, run));
  return results;
}

}  // namespace orvel::host
