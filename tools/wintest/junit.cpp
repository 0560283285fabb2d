/*
 * Builds the whole report as one string in two passes over the results: the first adds up the
 * counts and times that the opening tags need, the second writes one element per test.
 */
#include "tools/wintest/junit.h"

#include <cstdio>

#include "tools/host_support/xml_text.h"

namespace orvel::wintest {
namespace {

using sim::XmlEscaped;

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

}  // namespace

std::string JunitDocument(const std::string& suite, const std::vector<NamedResult>& results, int tailLines) {
  int failures = 0, skipped = 0;
  double total = 0;
  for (const NamedResult& entry : results) {
    failures += entry.result.verdict == Verdict::kFailed;
    skipped += entry.result.verdict == Verdict::kSkipped;
    total += entry.result.seconds;
  }
  // The single suite holds every test, so both opening tags carry the same attributes. The time is
  // the sum of the tests' own times, which can exceed the elapsed time when tests overlap.
  const std::string counts = " tests=\"" + std::to_string(results.size()) + "\" failures=\"" +
                             std::to_string(failures) + "\" errors=\"0\" skipped=\"" +
                             std::to_string(skipped) + "\" time=\"" + Seconds(total) + "\"";
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += "<testsuites name=\"" + XmlEscaped(suite) + "\"" + counts + ">\n";
  xml += "  <testsuite name=\"" + XmlEscaped(suite) + "\"" + counts + ">\n";
  for (const NamedResult& entry : results) {
    const TestResult& result = entry.result;
    xml += "    <testcase name=\"" + XmlEscaped(entry.name) + "\" classname=\"" + XmlEscaped(suite) +
           "\" time=\"" + Seconds(result.seconds) + "\"";
    if (result.verdict == Verdict::kPassed) {
      xml += "/>\n";
      continue;
    }
    xml += ">\n";
    if (result.verdict == Verdict::kSkipped) {
      xml += "      <skipped message=\"" + XmlEscaped(result.reason) + "\"/>\n";
    } else {
      // The tail is cut before escaping, so tailLines counts lines of the real output and no
      // entity is cut in half.
      xml += "      <failure message=\"" + XmlEscaped(result.reason) + "\">" +
             XmlEscaped(LastLines(result.output, tailLines)) + "</failure>\n";
    }
    xml += "    </testcase>\n";
  }
  xml += "  </testsuite>\n</testsuites>\n";
  return xml;
}

}  // namespace orvel::wintest
