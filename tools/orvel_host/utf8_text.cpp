#include "tools/orvel_host/utf8_text.h"

#include <cstdio>

namespace orvel::sim {
namespace {

// The length of the well-formed sequence at `at`, or 0 when the bytes there are ill-formed.
size_t SequenceLength(const std::string& bytes, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80)
    return 1;
  size_t length = 0;
  unsigned char low = 0x80;  // the range the second byte must fall in
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0;  // no overlong forms
    if (lead == 0xED)
      high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (at + length > bytes.size())
    return 0;
  if (byte(at + 1) < low || byte(at + 1) > high)
    return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
      return 0;
  return length;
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
      if (!replacing)
        out += "\xEF\xBF\xBD";
      replacing = true;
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
    out += ShowBytes(bytes.substr(at, 1));
    ++at;
  }
  return out;
}

std::string HexBytes(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

}  // namespace orvel::sim
