#include "tools/orvel_host/golden_copy.h"

#include <algorithm>

#include "tools/orvel_host/utf8_text.h"

namespace orvel::sim {
namespace {

std::string WithoutCarriageReturns(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
      out += text[i];
  return out;
}

// The line of the `position`-th character (from 1, a character one UTF-8 sequence) of `text`.
size_t LineOf(const std::string& text, size_t position) {
  size_t line = 1;
  size_t characters = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++characters >= position)
      break;
    line += c == '\n' ? 1 : 0;
  }
  return line;
}

}  // namespace

std::string GoldenFileName(const std::string& scenarioFile) {
  const size_t separator = scenarioFile.find_last_of("\\/");
  std::string name = separator == std::string::npos ? scenarioFile : scenarioFile.substr(separator + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0)
    name.erase(dot);
  return name + ".txt";
}

GoldenResult CompareGolden(const std::string& file,
                           const std::optional<std::string>& golden,
                           const std::string& report) {
  GoldenResult result;
  result.file = file;
  if (!golden) {
    result.missing = true;
    return result;
  }
  const std::string expected = WithoutCarriageReturns(*golden);
  result.difference = FirstDifference(expected, report);
  result.held = !result.difference;
  if (result.difference)
    result.line = LineOf(report, result.difference->position);
  return result;
}

std::string GoldenLine(const GoldenResult& result) {
  const std::string name = "golden copy " + result.file;
  if (result.written)
    return name + ": written\n";
  if (result.missing)
    return name + ": FAILED, there is none (--update-golden writes it)\n";
  if (result.held)
    return name + ": held\n";
  return name + ": FAILED, differs from line " + std::to_string(result.line) + " (character " +
         std::to_string(result.difference->position) + "): expected \"" +
         ShowText(result.difference->expected) + "\", actual \"" + ShowText(result.difference->actual) +
         "\"\n";
}

}  // namespace orvel::sim
