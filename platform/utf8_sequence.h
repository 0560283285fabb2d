// Reading UTF-8 one sequence at a time. It sits at the bottom of the layers because the native platform's
// code-page conversion decodes UTF-8 itself, and every layer above it, the tools included, reads UTF-8
// with the same rule: Unicode's well-formed sequences (no overlong form, no surrogate, nothing past
// U+10FFFF). What a caller does with ill-formed bytes is its own choice, made from the two lengths below.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvel::platform {

constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Sequence {
  // True when the bytes are a well-formed sequence of `codePoint`.
  bool wellFormed;
  // The character when well-formed; otherwise U+FFFD, the character that stands in for it.
  char32_t codePoint;
  // A well-formed sequence's bytes; otherwise the maximal ill-formed subpart, at least one byte: the part
  // Unicode's recommended practice replaces with one U+FFFD.
  size_t length;
  // The lead byte and all the continuation bytes it announces, even when they spell an overlong form, a
  // surrogate or a value past U+10FFFF; 1 when the lead is no lead or the sequence is cut short.
  size_t spelledLength;
};

// The sequence starting at `bytes[at]`, which must exist.
constexpr Utf8Sequence ReadUtf8Sequence(std::string_view bytes, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80)
    return {true, lead, 1, 1};
  size_t announced = 0;
  char32_t value = 0;
  unsigned char low = 0x80;  // the range the second byte must fall in for a well-formed sequence
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    announced = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    announced = 3, value = lead & 0x0F;
    if (lead == 0xE0)
      low = 0xA0;  // below: an overlong form
    if (lead == 0xED)
      high = 0x9F;  // above: a surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    announced = 4, value = lead & 0x07;
    if (lead == 0xF0)
      low = 0x90;  // below: an overlong form
    if (lead == 0xF4)
      high = 0x8F;  // above: past U+10FFFF
  } else {
    return {false, kReplacementCharacter, 1, 1};
  }
  size_t taken = 1;  // the lead and the continuation bytes that follow it
  while (taken < announced && at + taken < bytes.size() && (byte(at + taken) & 0xC0) == 0x80) {
    value = (value << 6) | (byte(at + taken) & 0x3F);
    ++taken;
  }
  const bool secondInRange = taken < 2 || (byte(at + 1) >= low && byte(at + 1) <= high);
  if (taken == announced && secondInRange)
    return {true, value, taken, taken};
  return {false, kReplacementCharacter, secondInRange ? taken : 1, taken == announced ? taken : 1};
}

}  // namespace orvel::platform
