// Golden copies: a scenario's --stable text report kept in a file, against which later reports are
// compared, so that any change in what the plug-in does shows up in CI.
#pragma once

#include <optional>
#include <string>

#include "tools/orvel_host/text_difference.h"

namespace orvel::sim {

struct GoldenResult {
  std::string file;      // the golden copy, as the report names it
  bool held = false;     // the report equals it
  bool written = false;  // --update-golden wrote it
  bool missing = false;  // there is none to compare with
  size_t line = 0;       // of the first difference, from 1
  std::optional<TextDifference> difference;
};

// The golden copy's file name of a scenario: its file name with ".txt" for ".ini" ("a.ini": "a.txt").
std::string GoldenFileName(const std::string& scenarioFile);

// Compares a report with its golden copy's text (absent: there is none). A golden copy written with CR LF
// line ends, as a Windows checkout may have it, compares equal to the report's LF.
GoldenResult CompareGolden(const std::string& file,
                           const std::optional<std::string>& golden,
                           const std::string& report);

// One line for the text report: "golden copy a.txt: held", "... differs from line 12: expected ...".
std::string GoldenLine(const GoldenResult& result);

}  // namespace orvel::sim
