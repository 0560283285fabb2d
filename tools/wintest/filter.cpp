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

bool MatchesAny(const std::string& name, const std::string& globs) {
  for (const std::string& glob : Split(globs)) {
    if (!glob.empty() && MatchesGlob(name, glob))
      return true;
  }
  return false;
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
  const size_t dash = filter.find('-');
  const std::string positive = filter.substr(0, dash);
  const std::string negative = dash == std::string::npos ? std::string() : filter.substr(dash + 1);
  const bool included = positive.empty() || MatchesAny(name, positive);
  return included && !MatchesAny(name, negative);
}

}  // namespace orvel::wintest
