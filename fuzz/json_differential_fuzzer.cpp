// The plug-in's JSON reading against JsonCpp's reader with its default features, which the plug-in's
// answers were first read with, on the same bytes: the acceptance rule, then each parse. Where both parse,
// every reading must agree: the kind, text and size of every value, every member by name and every
// element by index, and the cycle's own readings of "user" in either mode. Whether they parse must agree
// on every text a server can send (IsServerText); elsewhere the two may differ (the documented cases).
#include <json/reader.h>
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/json_server_text.h"
#include "text/json_document.h"

namespace {

using orvel::text::JsonValue;

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "json_differential_fuzzer: %s\ninput (%zu bytes): %s\n", what, text.size(),
               text.c_str());
  std::abort();
}

// The reference: the plug-in's reading as it was, with JsonCpp's reader.
bool ReferenceParse(const std::string& text, Json::Value& root) {
  if (!orvel::text::IsJsonDocumentText(text))
    return false;
  try {
    Json::Reader reader;
    return reader.parse(text, root, true);
  } catch (...) {
    return false;
  }
}

const Json::Value& ReferenceMember(const Json::Value& value, const char* name) {
  if (!value.isObject())
    return Json::Value::nullSingleton();
  const Json::Value* member = value.find(name, name + std::char_traits<char>::length(name));
  return member != nullptr ? *member : Json::Value::nullSingleton();
}

const Json::Value& ReferenceElement(const Json::Value& value, Json::ArrayIndex index) {
  if (!value.isArray() || index >= value.size())
    return Json::Value::nullSingleton();
  return value[index];
}

size_t ReferenceSize(const Json::Value& value) {
  return value.isArray() || value.isObject() ? value.size() : 0;
}

std::string ReferenceText(const Json::Value& value) {
  if (value.isArray() || value.isObject())
    return std::string();
  try {
    return value.asString();
  } catch (...) {
    return std::string();
  }
}

bool SameKind(const Json::Value& reference, const JsonValue& value) {
  using Kind = JsonValue::Kind;
  switch (reference.type()) {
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

void Compare(const Json::Value& reference, const JsonValue& value, const std::string& text) {
  if (!SameKind(reference, value))
    Fail("a value of another kind", text);
  if (ReferenceText(reference) != orvel::text::Text(value))
    Fail("another text", text);
  if (ReferenceSize(reference) != orvel::text::Size(value))
    Fail("another size", text);
  if (!orvel::text::Element(value, ReferenceSize(reference)).IsNull())
    Fail("an element past the end", text);
  if (reference.isObject()) {
    const std::vector<std::string> names = reference.getMemberNames();
    size_t i = 0;
    for (const auto& [name, member] : value.members()) {
      if (i >= names.size() || names[i] != name)
        Fail("other member names", text);
      // By name as the cycle asks: up to a NUL in the name, as a C string.
      Compare(ReferenceMember(reference, name.c_str()), orvel::text::Member(value, name.c_str()), text);
      Compare(reference[names[i]], member, text);
      ++i;
    }
  } else {
    for (Json::ArrayIndex i = 0; i < reference.size() && reference.isArray(); ++i)
      Compare(ReferenceElement(reference, i), orvel::text::Element(value, i), text);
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
  Json::Value reference;
  const bool referenceParsed = ReferenceParse(text, reference);
  JsonValue root;
  const bool parsed = orvel::text::ParseJsonDocument(text, root);
  if (parsed != referenceParsed) {
    if (orvel::fuzzing::IsServerText(text))
      Fail(parsed ? "parsed where JsonCpp's reader fails" : "failed where JsonCpp's reader parses", text);
    return 0;
  }
  if (!parsed)
    return 0;
  Compare(reference, root, text);
  const auto referenceReadings = CycleReadings<Json::Value>(
      reference, ReferenceMember,
      [](const Json::Value& v, size_t i) -> const Json::Value& {
        return ReferenceElement(v, static_cast<Json::ArrayIndex>(i));
      },
      ReferenceSize, ReferenceText);
  const auto readings = CycleReadings<JsonValue>(root, orvel::text::Member, orvel::text::Element,
                                                 orvel::text::Size, orvel::text::Text);
  if (readings != referenceReadings)
    Fail("the cycle's readings differ", text);
  return 0;
}
