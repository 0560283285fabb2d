// Bytes as upper-case hexadecimal pairs, each followed by a blank: a failing comparison of binary text
// then shows which byte differs.
#pragma once

#include <string>

namespace orvel::testing {

inline std::string HexBytes(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
    out += ' ';
  }
  return out;
}

}  // namespace orvel::testing
