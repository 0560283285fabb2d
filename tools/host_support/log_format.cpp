/*
 * Walks the format once and takes one argument from the va_list for each %s, %d, %i or %u, so the
 * arguments must match these in order and type. A null format gives an empty line.
 */
#include "tools/host_support/log_format.h"

#include <cstdint>

namespace orvel::sim {

std::u16string FormatHostLine(const char16_t* format, va_list args) {
  std::u16string out;
  if (format == nullptr)
    return out;
  for (const char16_t* p = format; *p != u'\0'; ++p) {
    // A percent sign that ends the format is copied as text; otherwise ++p would step onto the
    // terminator and the loop would run past it.
    if (*p != u'%' || p[1] == u'\0') {
      out += *p;
      continue;
    }
    const char16_t conversion = *++p;
    switch (conversion) {
      case u's': {
        const char16_t* text = va_arg(args, const char16_t*);
        out += text != nullptr ? text : u"(null)";
        break;
      }
      case u'd':
      case u'i': {
        const std::string digits = std::to_string(va_arg(args, int32_t));
        out.append(digits.begin(), digits.end());
        break;
      }
      case u'u': {
        const std::string digits = std::to_string(va_arg(args, uint32_t));
        out.append(digits.begin(), digits.end());
        break;
      }
      case u'%':
        out += u'%';
        break;
      default:
        out += u'%';
        out += conversion;
    }
  }
  return out;
}

}  // namespace orvel::sim
