#include "tools/wintest/junit.h"

#include <cstdio>

namespace orvel::wintest {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// The length of the UTF-8 sequence at `at`, 0 when none starts there.
size_t SequenceLength(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length;
  unsigned long code;
  if (lead < 0x80)
    return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size())
    return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80)
      return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (overlong || surrogate || code > 0x10FFFF || code == 0xFFFE || code == 0xFFFF)
    return 0;
  return length;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

}  // namespace

std::string XmlEscaped(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[at]);
    const size_t length = SequenceLength(utf8, at);
    if (length == 0) {
      out += kReplacement;
      ++at;
      continue;
    }
    if (length > 1) {
      out.append(utf8, at, length);
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '\r') {
      // Kept as a reference: a literal CR would be read back as a line feed.
      out += "&#13;";
    } else if (c < 0x20 && c != '\t' && c != '\n') {
      out += kReplacement;
    } else {
      out += static_cast<char>(c);
    }
    at += length;
  }
  return out;
}

std::string JunitDocument(const std::string& suite, const std::vector<NamedResult>& results, int tailLines) {
  int failures = 0, skipped = 0;
  double total = 0;
  for (const NamedResult& entry : results) {
    failures += entry.result.verdict == Verdict::kFailed;
    skipped += entry.result.verdict == Verdict::kSkipped;
    total += entry.result.seconds;
  }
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
      xml += "      <failure message=\"" + XmlEscaped(result.reason) + "\">" +
             XmlEscaped(LastLines(result.output, tailLines)) + "</failure>\n";
    }
    xml += "    </testcase>\n";
  }
  xml += "  </testsuite>\n</testsuites>\n";
  return xml;
}

}  // namespace orvel::wintest
