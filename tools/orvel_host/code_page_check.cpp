#include "tools/orvel_host/code_page_check.h"

#include "tools/orvel_host/utf8_text.h"
#include "tools/orvel_host/wide_text.h"

namespace orvel::sim {

std::string CodePageWarning::Describe(const std::string& file) const {
  return FileError{file, entry.line, entry.section, entry.key,
                   "\"" + ShowText(entry.value) + "\" cannot be written in code page " +
                       std::to_string(codePage) + "; the plug-in gets \"" + ShowText(becomes) + "\""}
      .Describe();
}

std::vector<CodePageWarning> CodePageWarnings(const Scenario& scenario, unsigned int codePage) {
  std::vector<CodePageWarning> warnings;
  for (const IniEntry& entry : scenario.codePageTexts) {
    // Bytes that are not UTF-8 text (\xHH escapes) go to the library as they are.
    if (FirstInvalidUtf8(entry.value) != std::string::npos)
      continue;
    // The way back shows, as UTF-8, what the conversion left of the text.
    const std::string becomes = CodePageToUtf8(Utf8ToCodePage(entry.value, codePage), codePage);
    if (becomes != entry.value)
      warnings.push_back({entry, codePage, becomes});
  }
  return warnings;
}

}  // namespace orvel::sim
