// The entry of one file in a SHA256SUMS list ("<64 hex digits>  <name>" a line, as sha256sum writes it;
// "*<name>" for the binary mode, and CR LF line ends, are read too).
#pragma once

#include <optional>
#include <string>

namespace orvel::sha256 {

// The digest (lower case) listed for exactly `name`: "orvel.dll" is not "orvel.dll.debug" nor
// "tools/orvel.dll". Nothing when no line names it, or when two lines name it with different digests.
std::optional<std::string> ListedDigest(const std::string& sums, const std::string& name);

}  // namespace orvel::sha256
