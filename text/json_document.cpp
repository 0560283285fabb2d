#include "text/json_document.h"

#include <json/reader.h>

namespace orvel::text {
namespace {

bool IsLineFeed(char c) {
  return c == '\n';
}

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

bool ParseJsonDocument(const std::string& text, Json::Value& root) {
  if (!IsJsonDocumentText(text))
    return false;
  // The reader throws past its nesting limit and on allocation failure; neither may leave this layer.
  try {
    Json::Reader reader;
    return reader.parse(text, root, true);
  } catch (...) {
    return false;
  }
}

const Json::Value& Member(const Json::Value& value, const char* name) {
  if (!value.isObject())
    return Json::Value::nullSingleton();
  const Json::Value* member = value.find(name, name + std::char_traits<char>::length(name));
  return member != nullptr ? *member : Json::Value::nullSingleton();
}

const Json::Value& Element(const Json::Value& value, Json::ArrayIndex index) {
  if (!value.isArray() || index >= value.size())
    return Json::Value::nullSingleton();
  return value[index];
}

Json::ArrayIndex Size(const Json::Value& value) {
  return value.isArray() || value.isObject() ? value.size() : 0;
}

// Numbers read as JsonCpp's own asString renders them: integers in decimal, reals with 17 significant
// digits (so 2.5 gives "2.5" and 0.1 gives "0.10000000000000001").
std::string Text(const Json::Value& value) {
  if (value.isArray() || value.isObject())
    return std::string();
  try {
    return value.asString();
  } catch (...) {
    return std::string();
  }
}

}  // namespace orvel::text
