// JSON documents exchanged with the management server: the acceptance rule in front of every parse, the
// parse itself, the exact request form, and the readings of an answer's values. Nothing here throws.
#pragma once

#include <json/value.h>

#include <map>
#include <string>
#include <string_view>

namespace orvel::text {

// True when the whole text has the outer shape of one object or one array: its first byte is "{" (or "[")
// and it ends with the matching "}" (or "]"), alone or followed by exactly one LF or one CR LF. Looks at
// the first and last bytes only: constant time whatever the size.
[[nodiscard]] bool IsJsonDocumentText(std::string_view text);

// False at once when IsJsonDocumentText rejects the text (root keeps its value); otherwise the result of
// a fresh Json::Reader's parse with the library's default features, comments collected. A failed parse
// may leave whatever was read in `root`.
[[nodiscard]] bool ParseJsonDocument(const std::string& text, Json::Value& root);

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
[[nodiscard]] const Json::Value& Member(const Json::Value& value, const char* name);
[[nodiscard]] const Json::Value& Element(const Json::Value& value, Json::ArrayIndex index);
[[nodiscard]] Json::ArrayIndex Size(const Json::Value& value);
[[nodiscard]] std::string Text(const Json::Value& value);

}  // namespace orvel::text
