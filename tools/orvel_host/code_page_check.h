// The scenario's texts that the run's system code page cannot carry: the user-lookup library hands the
// employee number over in it and the profile functions store the record in it, so a character the code
// page lacks reaches the plug-in as its best fit or "?" ("张伟01" under 1252, "É" under 936).
#pragma once

#include <string>
#include <vector>

#include "tools/orvel_host/scenario.h"

namespace orvel::sim {

struct CodePageWarning {
  IniEntry entry;  // the scenario's entry, with its line
  unsigned int codePage = 0;
  std::string becomes;  // what the plug-in gets instead, as UTF-8

  // "file:line: [section] key: "value" cannot be written in code page N; the run gets "becomes"".
  std::string Describe(const std::string& file) const;
};

// One warning for every text of `scenario.codePageTexts` that does not survive `codePage` unchanged.
std::vector<CodePageWarning> CodePageWarnings(const Scenario& scenario, unsigned int codePage);

}  // namespace orvel::sim
