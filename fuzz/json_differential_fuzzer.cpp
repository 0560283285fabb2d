// The plug-in's JSON reading against JsonCpp's reader with its default features, which the plug-in's
// answers were first read with, on the same bytes: the acceptance rule, then each parse. Where both parse,
// every reading must agree: the kind, text and size of every value, every member by name and every
// element by index, and the cycle's own readings of "user" in either mode. Whether they parse must agree
// on every text a server can send (IsServerText); elsewhere the two may differ (the documented cases).
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/json_server_text.h"
#include "text/json_document.h"
#include "tools/json_reference/jsoncpp_reading.h"

namespace {

using orvel::text::JsonValue;
namespace jsoncpp = orvel::reference;

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "json_differential_fuzzer: %s\ninput (%zu bytes): %s\n", what, text.size(),
               text.c_str());
  std::abort();
}

bool SameKind(const Json::Value& expected, const JsonValue& value) {
  using Kind = JsonValue::Kind;
  switch (expected.type()) {
    case Json::nullValue:
      return value.kind() == Kind::kNull;
    case Json::intValue:
    case Json::uintValue:
      return value.kind() == Kind::kSigned || value.kind() == Kind::kUnsigned;
    case Json::realValue:
      return value.kind() == Kind::kReal;
    case Json::stringValue:
      return value.kind() == Kind::kString;
    case Json::booleanValue:
      return value.kind() == Kind::kTrue || value.kind() == Kind::kFalse;
    case Json::arrayValue:
      return value.kind() == Kind::kArray;
    case Json::objectValue:
      return value.kind() == Kind::kObject;
  }
  return false;
}

void Compare(const Json::Value& expected, const JsonValue& value, const std::string& text) {
  if (!SameKind(expected, value))
    Fail("a value of another kind", text);
  if (jsoncpp::Text(expected) != orvel::text::Text(value))
    Fail("another text", text);
  if (jsoncpp::Size(expected) != orvel::text::Size(value))
    Fail("another size", text);
  if (!orvel::text::Element(value, jsoncpp::Size(expected)).IsNull())
    Fail("an element past the end", text);
  if (expected.isObject()) {
    const std::vector<std::string> names = expected.getMemberNames();
    size_t i = 0;
    for (const auto& [name, member] : value.members()) {
      if (i >= names.size() || names[i] != name)
        Fail("other member names", text);
      // By name as the cycle asks: up to a NUL in the name, as a C string.
      Compare(jsoncpp::Member(expected, name.c_str()), orvel::text::Member(value, name.c_str()), text);
      Compare(expected[names[i]], member, text);
      ++i;
    }
  } else {
    for (Json::ArrayIndex i = 0; i < expected.size() && expected.isArray(); ++i)
      Compare(jsoncpp::Element(expected, i), orvel::text::Element(value, i), text);
  }
}

// The cycle's readings: "user" as one object (employee-number mode) and as an array whose elements each
// give the details (domain-account mode).
constexpr const char* kDetailNames[] = {"name", "tel", "email", "orgPath", "workId"};

template <typename Value, typename MemberOf, typename ElementOf, typename SizeOf, typename TextOf>
std::vector<std::string> CycleReadings(const Value& root,
                                       MemberOf member,
                                       ElementOf element,
                                       SizeOf size,
                                       TextOf textOf) {
  std::vector<std::string> readings;
  const Value& user = member(root, "user");
  for (const char* name : kDetailNames)
    readings.push_back(textOf(member(user, name)));
  const size_t count = size(user);
  readings.push_back(std::to_string(count));
  for (size_t i = 0; i < count; ++i)
    for (const char* name : kDetailNames)
      readings.push_back(textOf(member(element(user, i), name)));
  return readings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Json::Value expected;
  const bool expectedParsed = jsoncpp::ParseWithJsonCpp(text, expected);
  JsonValue root;
  const bool parsed = orvel::text::ParseJsonDocument(text, root);
  if (parsed != expectedParsed) {
    if (orvel::fuzzing::IsServerText(text))
      Fail(parsed ? "parsed where JsonCpp's reader fails" : "failed where JsonCpp's reader parses", text);
    return 0;
  }
  if (!parsed)
    return 0;
  Compare(expected, root, text);
  const auto expectedReadings =
      CycleReadings<Json::Value>(expected, jsoncpp::Member, jsoncpp::Element, jsoncpp::Size, jsoncpp::Text);
  const auto readings = CycleReadings<JsonValue>(root, orvel::text::Member, orvel::text::Element,
                                                 orvel::text::Size, orvel::text::Text);
  if (readings != expectedReadings)
    Fail("the cycle's readings differ", text);
  return 0;
}
