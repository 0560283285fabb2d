/*
 * Splits a filter at its colons and tests a name against each glob in turn; one matching '-' glob
 * rejects the name at once, wherever it stands in the filter.
 */
#include "tools/wintest/filter.h"

#include <vector>

namespace orvel::wintest {
namespace {

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1)
    parts.push_back(text.substr(start, colon - start));
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

bool MatchesGlob(const std::string& name, const std::string& glob) {
  // Iterative match with one backtracking point: the last `*` seen.
  size_t n = 0, g = 0, star = std::string::npos, resume = 0;
  while (n < name.size()) {
    if (g < glob.size() && (glob[g] == '?' || glob[g] == name[n])) {
      ++n;
      ++g;
    } else if (g < glob.size() && glob[g] == '*') {
      star = g++;
      resume = n;
    } else if (star != std::string::npos) {
      // Lets the last star take one more character and retries from there: for "abcbd" and "a*bd"
      // the try at the first 'b' fails on 'c', the one at the second 'b' succeeds.
      g = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (g < glob.size() && glob[g] == '*')
    ++g;
  return g == glob.size();
}

bool MatchesFilter(const std::string& name, const std::string& filter) {
  bool anyPositive = false, included = false;
  for (const std::string& glob : Split(filter)) {
    // Empty pieces, as from "a::b", are skipped and do not count as a positive glob.
    if (!glob.empty() && glob[0] == '-') {
      if (MatchesGlob(name, glob.substr(1)))
        return false;
    } else if (!glob.empty()) {
      anyPositive = true;
      included = included || MatchesGlob(name, glob);
    }
  }
  return included || !anyPositive;
}

}  // namespace orvel::wintest
