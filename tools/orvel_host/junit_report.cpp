#include "tools/orvel_host/junit_report.h"

#include <cstdio>

#include "tools/orvel_host/golden_copy.h"
#include "tools/orvel_host/utf8_text.h"

namespace orvel::sim {
namespace {

// An attribute's message is one line; the whole values go into the element's text.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text)
    line += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
  return line;
}

std::string FileName(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

struct TestCase {
  std::string name;
  std::string element;  // empty: passed; else "failure" or "error"
  std::string type;
  std::string message;
  std::string text;
};

std::string ExpectationValue(const Json& expectation, const char* side) {
  const Json& value = MemberOrNull(expectation, side);
  return value.is_string() ? value.get<std::string>() : std::string();
}

std::vector<TestCase> CasesOf(const Outcome& outcome) {
  std::vector<TestCase> cases;
  for (const Json& run : outcome.runs)
    for (const Json& expectation : MemberOrNull(run, "expectations")) {
      TestCase test;
      test.name =
          TextMember(expectation, "key") + " (line " + std::to_string(expectation.value("line", 0)) + ")";
      if (!expectation.value("held", false)) {
        const std::string expected = ExpectationValue(expectation, "expected");
        const std::string actual = ExpectationValue(expectation, "actual");
        const Json& difference = MemberOrNull(expectation, "difference");
        test.element = "failure";
        test.type = "expectation";
        test.message = difference.is_object()
                           ? "differs from character " + std::to_string(difference.value("position", 0)) +
                                 ": expected \"" + TextMember(difference, "expected") + "\", actual \"" +
                                 TextMember(difference, "actual") + "\""
                           : "expected \"" + expected + "\", actual \"" + actual + "\"";
        test.text = "run " + std::to_string(expectation.value("run", 0)) + "\nexpected: " + expected +
                    "\nactual:   " + actual + "\n";
      }
      cases.push_back(test);
    }
  TestCase runs;
  runs.name = outcome.failure == kExitScenarioError ? "scenario" : "runs";
  if (outcome.failure) {
    runs.element = "error";
    runs.type = StatusName(*outcome.failure);
    runs.message = outcome.error;
    runs.text = outcome.error + "\n";
  }
  cases.push_back(runs);
  if (outcome.golden) {
    TestCase golden;
    golden.name = "golden copy " + outcome.golden->file;
    if (!outcome.golden->held && !outcome.golden->written) {
      golden.element = "failure";
      golden.type = "golden";
      golden.message = GoldenLine(*outcome.golden);
      golden.text = golden.message;
    }
    cases.push_back(golden);
  }
  return cases;
}

int Count(const std::vector<TestCase>& cases, const char* element) {
  int count = 0;
  for (const TestCase& test : cases)
    count += test.element == element ? 1 : 0;
  return count;
}

std::string Counts(const std::vector<TestCase>& cases) {
  return " tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
         std::to_string(Count(cases, "failure")) + "\" errors=\"" + std::to_string(Count(cases, "error")) +
         "\"";
}

}  // namespace

std::string XmlText(const std::string& text) {
  const std::string repaired = RepairedUtf8(text);
  std::string out;
  for (const char c : repaired) {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        if (byte < 0x20 && c != '\n' && c != '\t' && c != '\r') {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string RenderJUnit(const std::vector<Outcome>& outcomes) {
  std::vector<std::vector<TestCase>> suites;
  std::vector<TestCase> all;
  for (const Outcome& outcome : outcomes) {
    suites.push_back(CasesOf(outcome));
    all.insert(all.end(), suites.back().begin(), suites.back().end());
  }
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"orvel-host\"" + Counts(all) + ">\n";
  for (size_t i = 0; i < outcomes.size(); ++i) {
    const std::string name = XmlText(FileName(outcomes[i].scenarioFile));
    xml += "  <testsuite name=\"" + name + "\"" + Counts(suites[i]) + " skipped=\"0\">\n";
    for (const TestCase& test : suites[i]) {
      xml += "    <testcase classname=\"" + name + "\" name=\"" + XmlText(test.name) + "\"";
      if (test.element.empty()) {
        xml += "/>\n";
        continue;
      }
      xml += ">\n      <" + test.element + " type=\"" + XmlText(test.type) + "\" message=\"" +
             XmlText(OneLine(test.message)) + "\">" + XmlText(test.text) + "</" + test.element +
             ">\n    </testcase>\n";
    }
    xml += "  </testsuite>\n";
  }
  return xml + "</testsuites>\n";
}

}  // namespace orvel::sim
