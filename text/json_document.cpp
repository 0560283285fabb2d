#include "text/json_document.h"

#include <rapidjson/reader.h>

#include <charconv>
#include <cstdlib>
#include <limits>
#include <new>
#include <system_error>
#include <vector>

#include "text/json_reader_input.h"

namespace orvel::text {
namespace {

bool IsLineFeed(char c) {
  return c == '\n';
}

// The parser's own stack grows through this allocator; memory that runs out ends the parse as an
// exception that ParseJsonDocument turns into a failed parse, as it does for the tree's own allocations.
class ParserStackAllocator {
 public:
  void* Malloc(size_t size) {
    if (size == 0)
      return nullptr;
    return Checked(std::malloc(size));
  }
  void* Realloc(void* original, size_t, size_t newSize) {
    if (newSize == 0) {
      std::free(original);
      return nullptr;
    }
    return Checked(std::realloc(original, newSize));
  }
  static void Free(void* block) { std::free(block); }

 private:
  static void* Checked(void* block) {
    if (block == nullptr)
      throw std::bad_alloc();
    return block;
  }
};

// Whether a real whose conversion is out of range lies beyond the largest double rather than below the
// smallest: whether its first significant digit stands before the decimal point once the exponent is
// applied.
bool BeyondLargest(std::string_view lexeme) {
  const size_t exponentAt = lexeme.find_first_of("eE");
  const std::string_view mantissa = lexeme.substr(0, exponentAt);
  long long exponent = 0;
  if (exponentAt != std::string_view::npos) {
    bool negative = false;
    for (const char c : lexeme.substr(exponentAt + 1)) {
      if (c == '-')
        negative = true;
      else if (c >= '0' && c <= '9' && exponent < 1000000000)
        exponent = exponent * 10 + (c - '0');
    }
    exponent = negative ? -exponent : exponent;
  }
  long long order = 0;  // digits before the point, less the zeros before the first significant one
  bool significant = false;
  bool afterPoint = false;
  for (const char c : mantissa) {
    if (c == '.') {
      afterPoint = true;
    } else if (c >= '0' && c <= '9') {
      significant = significant || c != '0';
      if (!afterPoint && significant)
        ++order;
      else if (afterPoint && !significant)
        --order;
    }
  }
  return significant && order + exponent > 0;
}

// A number as JsonCpp's reader reads it: digits alone (after a minus) that fit in 64 bits are an integer,
// from -2^63 up to 2^64-1; anything else is a real, correctly rounded, whose text then has 17 significant
// digits. A real beyond the largest double fails the parse; one below the smallest is a zero of its sign.
// The conversion does not depend on the C locale.
bool ReadNumber(std::string_view lexeme, JsonValue& value) {
  const char* const end = lexeme.data() + lexeme.size();
  const bool negative = !lexeme.empty() && lexeme.front() == '-';
  const std::string_view digits = lexeme.substr(negative ? 1 : 0);
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
    constexpr uint64_t kSignedMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    uint64_t magnitude = 0;
    const std::from_chars_result read = std::from_chars(digits.data(), end, magnitude);
    if (read.ec == std::errc() && read.ptr == end) {
      if (!negative) {
        value = magnitude <= kSignedMax ? JsonValue::Signed(static_cast<int64_t>(magnitude))
                                        : JsonValue::Unsigned(magnitude);
        return true;
      }
      if (magnitude <= kSignedMax + 1) {
        value = JsonValue::Signed(magnitude == kSignedMax + 1 ? std::numeric_limits<int64_t>::min()
                                                              : -static_cast<int64_t>(magnitude));
        return true;
      }
    }
  }
  double real = 0;
  const std::from_chars_result read = std::from_chars(lexeme.data(), end, real);
  if (read.ptr != end)
    return false;
  if (read.ec == std::errc::result_out_of_range) {
    if (BeyondLargest(lexeme))
      return false;
    real = negative ? -0.0 : 0.0;
  } else if (read.ec != std::errc()) {
    return false;
  }
  value = JsonValue::Real(real);
  return true;
}

// Builds the tree from the parser's events. Each value goes where JsonCpp's reader puts it: the next
// element of the innermost open array, or the member of the innermost open object under the name read
// last (replacing a value of the same name). A value inside kJsonDepthLimit open values ends the parse.
class TreeBuilder {
 public:
  explicit TreeBuilder(JsonValue& root) : root_(root) {}

  bool Null() { return Add(JsonValue()); }
  bool Bool(bool value) { return Add(JsonValue(value ? JsonValue::Kind::kTrue : JsonValue::Kind::kFalse)); }
  // Numbers come as their text (the parser's own conversion differs from JsonCpp's reader).
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(int64_t) { return false; }
  bool Uint64(uint64_t) { return false; }
  bool Double(double) { return false; }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    JsonValue number;
    return ReadNumber(std::string_view(text, length), number) && Add(std::move(number));
  }
  bool String(const char* bytes, rapidjson::SizeType length, bool) {
    return Add(JsonValue::String(std::string_view(bytes, length)));
  }
  bool Key(const char* bytes, rapidjson::SizeType length, bool) {
    name_.assign(bytes, length);
    return true;
  }
  bool StartObject() { return Open(JsonValue::Kind::kObject); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() { return Open(JsonValue::Kind::kArray); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

 private:
  JsonValue* Place(JsonValue value) {
    if (open_.size() >= kJsonDepthLimit)
      return nullptr;
    JsonValue* slot = &root_;
    if (!open_.empty()) {
      JsonValue& parent = *open_.back();
      slot = parent.IsObject() ? &parent.MutableMembers()[name_] : &parent.MutableElements().emplace_back();
    }
    *slot = std::move(value);
    return slot;
  }

  bool Add(JsonValue value) { return Place(std::move(value)) != nullptr; }

  bool Open(JsonValue::Kind kind) {
    JsonValue* opened = Place(JsonValue(kind));
    if (opened == nullptr)
      return false;
    open_.push_back(opened);
    return true;
  }

  bool Close() {
    open_.pop_back();
    return true;
  }

  JsonValue& root_;
  std::vector<JsonValue*> open_;  // the open arrays and objects, innermost last
  std::string name_;
};

// Iterative: the parser keeps its nesting on the heap, never on the machine stack.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag |
                                 rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseCommentsFlag;

}  // namespace

// Direct comparison rather than a regular expression: a backtracking engine recurses once per byte of
// "any bytes" and overflows a worker's stack on a large answer, whereas the shape depends only on the
// first byte and the last two or three.
bool IsJsonDocumentText(std::string_view text) {
  size_t end = text.size();
  if (end >= 1 && IsLineFeed(text[end - 1])) {
    --end;
    if (end >= 1 && text[end - 1] == '\r')
      --end;
  }
  // The opening and the closing bracket are two different bytes.
  if (end < 2)
    return false;
  const char open = text.front();
  const char close = text[end - 1];
  return (open == '{' && close == '}') || (open == '[' && close == ']');
}

bool ParseJsonDocument(const std::string& text, JsonValue& root) {
  if (!IsJsonDocumentText(text) || text.size() > kJsonTextLimit)
    return false;
  try {
    JsonValue parsed;
    TreeBuilder builder(parsed);
    JsonReaderInput input(text.data(), text.data() + text.size());
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, ParserStackAllocator> reader;
    if (reader.Parse<kParseFlags>(input, builder).IsError())
      return false;
    root = std::move(parsed);
    return true;
  } catch (...) {
    return false;  // memory ran out
  }
}

}  // namespace orvel::text
