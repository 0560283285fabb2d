// JSON documents exchanged with the management server: the acceptance rule in front of every parse, the
// parse itself, the exact request form, and the readings of an answer's values. Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::text {

// One value of a parsed document. Objects keep one member per name (a name given twice keeps the value
// given last), ordered by the names' bytes.
class JsonValue {
 public:
  enum class Kind : uint8_t { kNull, kFalse, kTrue, kSigned, kUnsigned, kReal, kString, kArray, kObject };
  using Members = std::map<std::string, JsonValue, std::less<>>;
  using Elements = std::vector<JsonValue>;

  JsonValue();
  explicit JsonValue(Kind kind);
  JsonValue(JsonValue&&) noexcept;
  JsonValue& operator=(JsonValue&&) noexcept;
  ~JsonValue();

  static JsonValue Signed(int64_t number);
  static JsonValue Unsigned(uint64_t number);
  static JsonValue Real(double number);
  static JsonValue String(std::string_view bytes);

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::kNull; }
  bool IsArray() const { return kind_ == Kind::kArray; }
  bool IsObject() const { return kind_ == Kind::kObject; }
  bool IsString() const { return kind_ == Kind::kString; }

  // Empty unless the value is of that kind.
  const Members& members() const;
  const Elements& elements() const;
  // Makes the value an empty object or array when it is none yet, and gives its members or elements.
  Members& MutableMembers();
  Elements& MutableElements();

  // The bytes of a string, and the numbers as parsed.
  const std::string& bytes() const { return bytes_; }
  int64_t signedNumber() const { return number_.i; }
  uint64_t unsignedNumber() const { return number_.u; }
  double realNumber() const { return number_.d; }

 private:
  struct Children;  // the members or elements, for the two kinds that have them

  Kind kind_ = Kind::kNull;
  union Number {
    int64_t i;
    uint64_t u;
    double d;
  } number_{0};
  std::string bytes_;
  std::unique_ptr<Children> children_;
};

// Nesting at which a parse fails: a value inside 1000 arrays or objects (JsonCpp's reader gives up at the
// same depth). The parse keeps its own stack, so no depth reaches the machine stack.
inline constexpr size_t kJsonDepthLimit = 1000;
// Longer texts are refused before the parser, so that the parsed tree stays bounded whatever the caller.
inline constexpr size_t kJsonTextLimit = size_t{16} << 20;

// True when the whole text has the outer shape of one object or one array: its first byte is "{" (or "[")
// and it ends with the matching "}" (or "]"), alone or followed by exactly one LF or one CR LF. Looks at
// the first and last bytes only: constant time whatever the size.
[[nodiscard]] bool IsJsonDocumentText(std::string_view text);

// False at once when IsJsonDocumentText rejects the text or it is longer than kJsonTextLimit; otherwise
// whether its first value parses as JsonCpp's reader with its default features reads it: comments allowed,
// any bytes after the first value ignored, bytes above 0x7F and control bytes in strings taken as they
// are, \u escapes as UTF-8. On success `root` holds the first value; on failure it keeps its own.
[[nodiscard]] bool ParseJsonDocument(const std::string& text, JsonValue& root);

// A request document: an object whose members are texts, in the one-line form the registration library
// takes: members in ascending byte order of their names, no blanks, bytes 0x7F to 0xFF unchanged, control
// bytes as \b \f \n \r \t or \u00XX in upper-case hex, one LF at the end. Empty text when memory runs
// out.
using RequestMembers = std::map<std::string, std::string>;  // std::map orders names by byte
[[nodiscard]] std::string WriteRequest(const RequestMembers& members);

// Readings of an answer. Kinds the plug-in has no defined reading for give what lets the cycle carry on:
// a member by name of anything but an object, and an element by index of anything but an array, are
// null; text of a number is its decimal digits as JsonCpp's asString gives them (integers exactly, reals
// with 17 significant digits), text of an array or an object is empty.
[[nodiscard]] const JsonValue& Member(const JsonValue& value, const char* name);
[[nodiscard]] const JsonValue& Element(const JsonValue& value, size_t index);
[[nodiscard]] size_t Size(const JsonValue& value);
[[nodiscard]] std::string Text(const JsonValue& value);

}  // namespace orvel::text
