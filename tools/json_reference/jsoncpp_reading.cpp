/*
 * Reads JSON through JsonCpp, turning exceptions from parsing and text conversion into false or an
 * empty string. Member and Element answer a shared null value when nothing fits, so lookups can be
 * chained without checks between them.
 */
#include "tools/json_reference/jsoncpp_reading.h"

#include <json/reader.h>

#include "text/json_document.h"

namespace orvel::reference {

bool ParseWithJsonCpp(const std::string& text, Json::Value& root) {
  if (!text::IsJsonDocumentText(text))
    return false;
  try {
    Json::Reader reader;
    return reader.parse(text, root, true);
  } catch (...) {
    return false;
  }
}

const Json::Value& Member(const Json::Value& value, const char* name) {
  // The kind is checked first because JsonCpp's find raises an error on values such as numbers or
  // arrays.
  if (!value.isObject())
    return Json::Value::nullSingleton();
  const Json::Value* member = value.find(name, name + std::char_traits<char>::length(name));
  return member != nullptr ? *member : Json::Value::nullSingleton();
}

const Json::Value& Element(const Json::Value& value, size_t index) {
  if (!value.isArray() || index >= value.size())
    return Json::Value::nullSingleton();
  return value[static_cast<Json::ArrayIndex>(index)];
}

size_t Size(const Json::Value& value) {
  return value.isArray() || value.isObject() ? value.size() : 0;
}

std::string Text(const Json::Value& value) {
  // Containers give an empty string; numbers and booleans are converted, so 12 gives "12".
  if (value.isArray() || value.isObject())
    return std::string();
  try {
    return value.asString();
  } catch (...) {
    return std::string();
  }
}

}  // namespace orvel::reference
