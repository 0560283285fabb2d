/*
 * Stores the values of a JSON tree and reads them back. The kind decides which of the number, the
 * bytes and the children block means anything. The factories and the two Mutable accessors fill
 * values while a tree is built; Member, Element, Size and Text read it afterwards. A lookup that
 * finds nothing yields one shared null value, so lookups can be nested without a check at each
 * step.
 */
#include <cinttypes>
#include <cstdio>

#include "text/json_document.h"

namespace orvel::text {

// Both containers hold JsonValue itself, so the block lives behind a pointer; a value uses only
// the container that fits its kind.
struct JsonValue::Children {
  Members members;
  Elements elements;
};

// Defaulted here rather than in the header because unique_ptr can destroy Children only where that
// type is complete.
JsonValue::JsonValue() = default;
// An array or object made this way has no children block and reads as empty until its first
// Mutable call.
JsonValue::JsonValue(Kind kind) : kind_(kind) {}
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

JsonValue JsonValue::Signed(int64_t number) {
  JsonValue value(Kind::kSigned);
  value.number_.i = number;
  return value;
}

JsonValue JsonValue::Unsigned(uint64_t number) {
  JsonValue value(Kind::kUnsigned);
  value.number_.u = number;
  return value;
}

JsonValue JsonValue::Real(double number) {
  JsonValue value(Kind::kReal);
  value.number_.d = number;
  return value;
}

JsonValue JsonValue::String(std::string_view bytes) {
  JsonValue value(Kind::kString);
  value.bytes_.assign(bytes.data(), bytes.size());
  return value;
}

const JsonValue::Members& JsonValue::members() const {
  static const Members none;
  return kind_ == Kind::kObject && children_ ? children_->members : none;
}

const JsonValue::Elements& JsonValue::elements() const {
  static const Elements none;
  return kind_ == Kind::kArray && children_ ? children_->elements : none;
}

JsonValue::Members& JsonValue::MutableMembers() {
  // A change of kind replaces the block and so drops a former array's elements; an object that has
  // its block keeps its members.
  if (kind_ != Kind::kObject || !children_) {
    kind_ = Kind::kObject;
    children_ = std::make_unique<Children>();
  }
  return children_->members;
}

JsonValue::Elements& JsonValue::MutableElements() {
  if (kind_ != Kind::kArray || !children_) {
    kind_ = Kind::kArray;
    children_ = std::make_unique<Children>();
  }
  return children_->elements;
}

namespace {

const JsonValue& Null() {
  static const JsonValue null;
  return null;
}

// A real as JsonCpp's asString renders it: 17 significant digits, "." as the decimal point whatever the
// C locale, and ".0" appended when neither a point nor an exponent shows that it is one.
std::string RealText(double number) {
  // The longest finite result takes 24 characters: sign, 17 digits, point and an exponent such as
  // e-308.
  char buffer[40];
  const int length = std::snprintf(buffer, sizeof buffer, "%.17g", number);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer)
    return std::string();
  std::string text(buffer, static_cast<size_t>(length));
  for (char& c : text) {
    if (c == ',')
      c = '.';
  }
  // 2.0 prints as "2" and becomes "2.0", while 1e20 prints as "1e+20" and stays.
  if (text.find('.') == std::string::npos && text.find('e') == std::string::npos)
    text += ".0";
  return text;
}

}  // namespace

const JsonValue& Member(const JsonValue& value, const char* name) {
  const JsonValue::Members& members = value.members();
  // The map's std::less<> compares names with a string_view directly, so the lookup allocates no
  // temporary string.
  const auto found = members.find(std::string_view(name));
  return found != members.end() ? found->second : Null();
}

const JsonValue& Element(const JsonValue& value, size_t index) {
  const JsonValue::Elements& elements = value.elements();
  return index < elements.size() ? elements[index] : Null();
}

size_t Size(const JsonValue& value) {
  // Kinds other than array and object get the empty elements() and count 0.
  return value.IsObject() ? value.members().size() : value.elements().size();
}

std::string Text(const JsonValue& value) {
  try {
    switch (value.kind()) {
      case JsonValue::Kind::kFalse:
        return "false";
      case JsonValue::Kind::kTrue:
        return "true";
      case JsonValue::Kind::kSigned:
        return std::to_string(value.signedNumber());
      case JsonValue::Kind::kUnsigned:
        return std::to_string(value.unsignedNumber());
      case JsonValue::Kind::kReal:
        return RealText(value.realNumber());
      case JsonValue::Kind::kString:
        return value.bytes();
      case JsonValue::Kind::kNull:
      case JsonValue::Kind::kArray:
      case JsonValue::Kind::kObject:
        break;
    }
  } catch (...) {
    // Only memory can run out here; the reading is then empty, as for the kinds without text.
  }
  return std::string();
}

}  // namespace orvel::text
