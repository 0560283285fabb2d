// Checking, repairing and showing bytes: scenario files must be UTF-8 text, and orvel-host's JSON must be
// valid UTF-8 whatever bytes the plug-in or a scripted library produced.
#pragma once

#include <cstddef>
#include <string>

namespace orvel::sim {

// The offset of the first byte that does not start a well-formed UTF-8 sequence (an overlong form, a
// surrogate, a code point past U+10FFFF and a cut sequence are all ill-formed); npos when all is well.
size_t FirstInvalidUtf8(const std::string& bytes);

// `bytes` with every run of ill-formed bytes replaced by one U+FFFD.
std::string RepairedUtf8(const std::string& bytes);

// Bytes as a person can read them on one line: printable ASCII as it is, a backslash doubled, and every
// other byte as \xHH (line feed included), so nothing of the exact bytes is hidden.
std::string ShowBytes(const std::string& bytes);
// The same, but with well-formed UTF-8 beyond ASCII kept as text.
std::string ShowText(const std::string& bytes);

// Two upper-case hexadecimal digits per byte, no separators.
std::string HexBytes(const std::string& bytes);

}  // namespace orvel::sim
