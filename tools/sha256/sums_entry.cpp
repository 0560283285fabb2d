#include "tools/sha256/sums_entry.h"

#include <cctype>
#include <sstream>

namespace orvel::sha256 {

std::optional<std::string> ListedDigest(const std::string& sums, const std::string& name) {
  std::optional<std::string> found;
  std::istringstream lines(sums);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.size() < 66 || line[64] != ' ' || (line[65] != ' ' && line[65] != '*'))
      continue;
    std::string digest = line.substr(0, 64);
    bool hex = true;
    for (char& c : digest) {
      hex = hex && std::isxdigit(static_cast<unsigned char>(c));
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!hex || line.substr(66) != name)
      continue;
    if (found && *found != digest)
      return std::nullopt;
    found = digest;
  }
  return found;
}

}  // namespace orvel::sha256
