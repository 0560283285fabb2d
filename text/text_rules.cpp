#include "text/text_rules.h"

#include <limits>

namespace orvel::text {
namespace {

// The C library's white space in the "C" locale: blank, tab, LF, VT, FF, CR.
bool IsWhiteSpace(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

}  // namespace

int32_t ReadWholeNumber(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && IsWhiteSpace(text[i]))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
    negative = text[i++] == u'-';

  // The magnitude is accumulated up to one past the largest the range holds, so it can never overflow and
  // further digits only keep it clamped.
  constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - u'0');
    if (magnitude > kLimit)
      magnitude = kLimit;
  }
  if (negative)
    return static_cast<int32_t>(-magnitude);
  return magnitude >= kLimit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(magnitude);
}

}  // namespace orvel::text
