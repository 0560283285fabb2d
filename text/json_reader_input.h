// The text of a document as the JSON parser reads it. JsonCpp's reader, whose reading the plug-in keeps,
// takes a few bytes as they are where the parser would refuse them; they reach the parser here in a form
// it takes with the same meaning:
// - a control byte inside a string (NUL included) as its \u00XX escape, which gives that byte back;
// - inside a comment, a NUL as a blank, and a CR as the LF that ends a line comment (JsonCpp's reader
//   ends one at either).
// Outside strings and comments a NUL reads as the end of the text, as it does for JsonCpp's reader. The
// class follows strings and comments itself, byte by byte, which matches the parser's view because both
// see the same bytes in the same order.
#pragma once

#include <cstddef>

namespace orvel::text {

class JsonReaderInput {
 public:
  using Ch = char;  // the parser's stream concept

  JsonReaderInput(const char* begin, const char* end) : begin_(begin), next_(begin), end_(end) {}

  char Peek() const {
    if (pending_ < kEscapeLength)
      return escape_[pending_];
    if (next_ == end_)
      return '\0';
    return Presented(*next_);
  }

  char Take() {
    if (pending_ < kEscapeLength)
      return escape_[pending_++];
    if (next_ == end_)
      return '\0';
    const char byte = *next_++;
    const char presented = Presented(byte);
    if (state_ == State::kString && IsControl(byte)) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const unsigned char value = static_cast<unsigned char>(byte);
      escape_[4] = kHex[value >> 4];
      escape_[5] = kHex[value & 0x0F];
      pending_ = 1;  // the backslash is given now
    }
    Follow(byte);
    return presented;
  }

  size_t Tell() const { return static_cast<size_t>(next_ - begin_); }

  // The concept's output side, which a reading stream never uses.
  char* PutBegin() { return nullptr; }
  void Put(char) {}
  void Flush() {}
  size_t PutEnd(char*) { return 0; }

 private:
  enum class State { kCode, kSlash, kString, kEscaped, kLineComment, kBlockComment, kBlockCommentStar };
  static constexpr size_t kEscapeLength = 6;

  static bool IsControl(char byte) { return static_cast<unsigned char>(byte) < 0x20; }

  char Presented(char byte) const {
    switch (state_) {
      case State::kString:
        return IsControl(byte) ? '\\' : byte;
      case State::kLineComment:
        return byte == '\0' ? ' ' : byte == '\r' ? '\n' : byte;
      case State::kBlockComment:
      case State::kBlockCommentStar:
        return byte == '\0' ? ' ' : byte;
      default:
        return byte;
    }
  }

  void Follow(char byte) {
    switch (state_) {
      case State::kCode:
        state_ = byte == '"' ? State::kString : byte == '/' ? State::kSlash : State::kCode;
        break;
      case State::kSlash:
        state_ = byte == '*' ? State::kBlockComment : byte == '/' ? State::kLineComment : State::kCode;
        break;
      case State::kString:
        state_ = byte == '\\' ? State::kEscaped : byte == '"' ? State::kCode : State::kString;
        break;
      case State::kEscaped:
        state_ = State::kString;
        break;
      case State::kLineComment:
        if (byte == '\n' || byte == '\r')
          state_ = State::kCode;
        break;
      case State::kBlockComment:
        state_ = byte == '*' ? State::kBlockCommentStar : State::kBlockComment;
        break;
      case State::kBlockCommentStar:
        state_ = byte == '/' ? State::kCode : byte == '*' ? State::kBlockCommentStar : State::kBlockComment;
        break;
    }
  }

  const char* begin_;
  const char* next_;
  const char* end_;
  State state_ = State::kCode;
  char escape_[kEscapeLength] = {'\\', 'u', '0', '0', '0', '0'};
  size_t pending_ = kEscapeLength;  // the next character of escape_ to give, or none
};

}  // namespace orvel::text
