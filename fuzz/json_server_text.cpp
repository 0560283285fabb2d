/*
 * Decides whether a text begins with a JSON value of the accepted kind, by recursive descent over
 * one cursor and without building a value. Each method consumes what it recognizes and returns
 * false at the first mismatch. A false result ends the whole run, so nothing restores the cursor.
 * Bytes after the first value are not looked at, and blanks or comments before it are refused.
 */
#include "fuzz/json_server_text.h"

#include <cstddef>

namespace orvel::fuzzing {
namespace {

class Recognizer {
 public:
  explicit Recognizer(std::string_view text) : text_(text) {}

  bool FirstValue() { return Value(0); }

 private:
  // Far deeper than either reader goes, and bounded for the recognizer's own stack.
  static constexpr size_t kDepthBound = 20000;

  bool AtEnd() const { return at_ >= text_.size(); }
  // A NUL byte in the text also gives '\0', so code that must tell it from the end asks AtEnd.
  char Next() const { return AtEnd() ? '\0' : text_[at_]; }
  bool Consume(char c) {
    if (AtEnd() || text_[at_] != c)
      return false;
    ++at_;
    return true;
  }
  bool ConsumeWord(std::string_view word) {
    if (text_.substr(at_, word.size()) != word)
      return false;
    at_ += word.size();
    return true;
  }

  void Blanks() {
    while (!AtEnd() && (Next() == ' ' || Next() == '\t' || Next() == '\n' || Next() == '\r'))
      ++at_;
  }

  // Blanks and comments; false on a comment that does not end or a "/" that starts none.
  bool Gap() {
    for (;;) {
      Blanks();
      if (!Consume('/'))
        return true;
      if (Consume('*')) {
        const size_t end = text_.find("*/", at_);
        if (end == std::string_view::npos)
          return false;
        at_ = end + 2;
      } else if (Consume('/')) {
        // The line break is left for Blanks in the next round; a comment that runs to the end of
        // the text is complete.
        while (!AtEnd() && Next() != '\n' && Next() != '\r')
          ++at_;
      } else {
        return false;
      }
    }
  }

  bool Value(size_t depth) {
    if (depth > kDepthBound)
      return false;
    switch (Next()) {
      case '{':
        return Object(depth);
      case '[':
        return Array(depth);
      case '"':
        return String();
      case 't':
        return ConsumeWord("true");
      case 'f':
        return ConsumeWord("false");
      case 'n':
        return ConsumeWord("null");
      default:
        return Number();
    }
  }

  bool Object(size_t depth) {
    Consume('{');
    if (!Gap())
      return false;
    if (Consume('}'))
      return true;
    for (;;) {
      if (!String())
        return false;
      // Blanks, not Gap: a comment before the colon is refused here.
      Blanks();
      if (!Consume(':') || !Gap() || !Value(depth + 1) || !Gap())
        return false;
      if (Consume('}'))
        return true;
      if (!Consume(',') || !Gap())
        return false;
    }
  }

  bool Array(size_t depth) {
    Consume('[');
    Blanks();
    if (Consume(']'))
      return true;
    for (;;) {
      if (!Gap() || !Value(depth + 1) || !Gap())
        return false;
      if (Consume(']'))
        return true;
      if (!Consume(','))
        return false;
    }
  }

  bool Hex4(unsigned& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = Next();
      unsigned digit;
      if (c >= '0' && c <= '9')
        digit = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        digit = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        digit = static_cast<unsigned>(c - 'A' + 10);
      else
        return false;
      value = value * 16 + digit;
      ++at_;
    }
    return true;
  }

  bool String() {
    if (!Consume('"'))
      return false;
    for (;;) {
      if (AtEnd())
        return false;
      const char c = text_[at_++];
      if (c == '"')
        return true;
      if (c != '\\')
        continue;
      // At the end of the text this is '\0', which matches no escape; the run then fails before
      // at_, now past the end, is used again.
      const char escape = Next();
      ++at_;
      switch (escape) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          break;
        case 'u': {
          unsigned unit;
          if (!Hex4(unit))
            return false;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned low;
            if (!Consume('\\') || !Consume('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF)
              return false;
          }
          break;
        }
        default:
          return false;
      }
    }
  }

  size_t Digits() {
    const size_t start = at_;
    while (Next() >= '0' && Next() <= '9')
      ++at_;
    return at_ - start;
  }

  // Numbers of every size that serializers of doubles and 64-bit integers write: at most 300 digits
  // before the point and a positive exponent of at most 308.
  bool Number() {
    Consume('-');
    if (!Consume('0')) {
      if (Next() < '1' || Next() > '9')
        return false;
      if (Digits() > 300)
        return false;
    }
    if (Consume('.') && Digits() == 0)
      return false;
    if (Consume('e') || Consume('E')) {
      const bool negative = Consume('-');
      if (!negative)
        Consume('+');
      const size_t start = at_;
      if (Digits() == 0)
        return false;
      unsigned long exponent = 0;
      // Stops once the value is above 308, so a long exponent cannot overflow: for 99999 it goes
      // 9, 99, 999 and ends. A negative exponent may have any size.
      for (size_t i = start; i < at_ && exponent <= 308; ++i)
        exponent = exponent * 10 + static_cast<unsigned long>(text_[i] - '0');
      if (!negative && exponent > 308)
        return false;
    }
    return true;
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

bool IsServerText(std::string_view text) {
  return Recognizer(text).FirstValue();
}

}  // namespace orvel::fuzzing
