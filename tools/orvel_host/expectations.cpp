#include "tools/orvel_host/expectations.h"

#include "tools/orvel_host/received_kinds.h"
#include "tools/orvel_host/utf8_text.h"
#include "tools/orvel_host/wide_text.h"

namespace orvel::sim {
namespace {

const char kNoneReceived[] = "(none received)";
const char kNoLogLine[] = "(no log line contains it)";

// The run's files of `what` from the registration library, in the order received.
std::vector<const ReceivedFile*> Received(const RunReport& run, const std::string& what) {
  // Pointers into `run.received`: the run must outlive the list.
  std::vector<const ReceivedFile*> files;
  for (const ReceivedFile& file : run.received)
    if (file.library == "kelmRegist" && file.what == what)
      files.push_back(&file);
  return files;
}

// A value compared with what the run showed: both as the report shows them, and whether they are equal.
void Compare(ExpectationResult& result, const std::string& expected, const std::string& actual) {
  result.expected = expected;
  result.actual = actual;
  result.held = expected == actual;
  if (!result.held)
    result.difference = FirstDifference(expected, actual);
}

ExpectationResult Check(const Expectation& expectation, const RunReport& run, unsigned int codePage) {
  ExpectationResult result;
  result.run = run.number;
  result.key = expectation.key;
  result.expected = expectation.expected;
  result.line = expectation.line;
  const std::string& key = expectation.key;
  const bool absentExpected = expectation.expected == kAbsentValue;
  if (key == "request" || key == "reginfo" || key == "answer") {
    const std::vector<const ReceivedFile*> files = Received(run, key);
    // A request as its bytes, both sides in the notation of the scenario's quoted values; a document as
    // its text.
    const bool bytes = key == "request";
    const std::string actual = files.empty() ? kNoneReceived
                               : bytes       ? ShowBytes(files.back()->bytes)
                                             : DecodeReceived(*files.back(), KindOf(*files.back()));
    if (files.empty() || absentExpected) {
      result.actual = actual;
      result.held = files.empty() && absentExpected;
    } else {
      Compare(result, bytes ? ShowBytes(ExpectedBytes(expectation.expected, codePage)) : expectation.expected,
              actual);
    }
  } else if (key == "notifications" || key == "requests") {
    int count = 0;
    if (key == "requests")
      count = static_cast<int>(Received(run, "request").size());
    for (const BusEvent& event : run.events)
      count += key == "notifications" && event.kind == BusEvent::Kind::kNotification ? 1 : 0;
    result.actual = std::to_string(count);
    result.held = result.actual == expectation.expected;
  } else if (key.rfind("record.", 0) == 0) {
    std::optional<std::string> found;
    for (const auto& [name, value] : run.record)
      if (name == key.substr(7))
        found = value;
    if (found && !absentExpected) {
      Compare(result, expectation.expected, *found);
    } else {
      result.actual = found ? *found : kAbsentValue;
      result.held = absentExpected && !found;
    }
  } else {
    const bool none = IsLogKey(key, "log.none");
    result.actual = kNoLogLine;
    result.held = none;
    for (const BusEvent& event : run.events) {
      const std::string line = WideToUtf8(event.text.c_str());
      if (event.kind == BusEvent::Kind::kLog && line.find(expectation.expected) != std::string::npos) {
        result.actual = line;
        result.held = !none;
        break;
      }
    }
  }
  return result;
}

}  // namespace

// Under 1252 "Müller" and "M\xFCller" therefore give the same bytes: the first is converted, the
// second, not being UTF-8, is kept.
std::string ExpectedBytes(const std::string& expected, unsigned int codePage) {
  return FirstInvalidUtf8(expected) == std::string::npos ? Utf8ToCodePage(expected, codePage) : expected;
}

std::vector<ExpectationResult> CheckExpectations(const std::vector<Expectation>& expectations,
                                                 const RunReport& run,
                                                 unsigned int codePage) {
  std::vector<ExpectationResult> results;
  for (const Expectation& expectation : expectations)
    results.push_back(Check(expectation, run, codePage));
  return results;
}

}  // namespace orvel::sim
