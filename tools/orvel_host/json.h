// orvel-host's JSON: nlohmann::json (Debian's nlohmann-json3-dev), whose objects keep their members
// ordered by name. Every text put into one is valid UTF-8 (SetText and RepairedUtf8 see to that).
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace orvel::sim {

using Json = nlohmann::json;

// The document as UTF-8 text, indented by `indent` blanks per level, or on one line for -1.
inline std::string DumpJson(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// A value or a member of an object as the messages' readers want it: its text when it is a string, its
// number when it is one, else empty or 0.
inline std::string TextOf(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}
inline std::string TextMember(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() ? TextOf(*found) : std::string();
}
inline unsigned NumberMember(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_number_unsigned() ? found->get<unsigned>() : 0;
}
inline Json MemberOrNull(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() ? *found : Json();
}

}  // namespace orvel::sim
