/*
 * Walks byte strings one UTF-8 sequence at a time to check, repair or print them. SequenceLength
 * is the shared test: a length of 0 means ill-formed, and each caller then has to choose its own
 * step so that the walk still advances.
 */
#include "tools/orvel_host/utf8_text.h"

#include <cstdio>

#include "platform/utf8_sequence.h"

namespace orvel::sim {
namespace {

// The length of the well-formed sequence at `at`, or 0 when the bytes there are ill-formed.
size_t SequenceLength(const std::string& bytes, size_t at) {
  const platform::Utf8Sequence sequence = platform::ReadUtf8Sequence(bytes, at);
  return sequence.wellFormed ? sequence.length : 0;
}

}  // namespace

size_t FirstInvalidUtf8(const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = SequenceLength(bytes, at);
    if (length == 0)
      return at;
    at += length;
  }
  return std::string::npos;
}

std::string RepairedUtf8(const std::string& bytes) {
  std::string out;
  bool replacing = false;
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = SequenceLength(bytes, at);
    if (length == 0) {
      // One mark stands for the whole run: the bytes 41 FF FE 42 become "A", one U+FFFD and "B".
      if (!replacing)
        out += "\xEF\xBF\xBD";
      replacing = true;
      // Moves a single byte, so that a well-formed sequence starting right after a bad byte is
      // still found.
      ++at;
      continue;
    }
    replacing = false;
    out.append(bytes, at, length);
    at += length;
  }
  return out;
}

namespace {

std::string Escaped(unsigned char byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02X", byte);
  return escape;
}

}  // namespace

std::string ShowBytes(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would be negative in the
    // comparisons below.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\')
      out += "\\\\";
    else if (byte >= 0x20 && byte < 0x7F)
      out += c;
    else
      out += Escaped(byte);
  }
  return out;
}

std::string ShowText(const std::string& bytes) {
  std::string out;
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = SequenceLength(bytes, at);
    if (length > 1) {
      out.append(bytes, at, length);
      at += length;
      continue;
    }
    // Takes both ASCII and ill-formed bytes, one at a time, so "é" followed by a line feed shows
    // as é\x0A.
    out += ShowBytes(bytes.substr(at, 1));
    ++at;
  }
  return out;
}

std::string HexBytes(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    // High half first: 0xAF gives index 10, then 15, hence "AF".
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

}  // namespace orvel::sim
