// An answer from the server, as arbitrary bytes: the acceptance rule, the parse, then every reading on
// whatever the parse produced. A parsed object's text members are also written back as a request, whose
// parse must give the same texts again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/json_document.h"

namespace {

using namespace orvel::text;

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

// Reads every value of the tree the way the cycle may, also with the kinds that have no member or
// element to give.
void ReadAll(const JsonValue& value) {
  (void)Text(value);
  const size_t size = Size(value);
  Check(Member(value, "user").IsNull() || value.IsObject());
  Check(Element(Member(value, "user"), 0).IsNull() || value.IsObject());
  Check(Element(value, size).IsNull());
  if (value.IsObject()) {
    for (const auto& member : value.members())
      ReadAll(Member(value, member.first.c_str()));
  } else {
    for (size_t i = 0; i < size; ++i)
      ReadAll(Element(value, i));
  }
}

void WriteAndReadBack(const JsonValue& root) {
  RequestMembers members;
  for (const auto& [name, value] : root.members()) {
    if (value.IsString())
      members[name] = Text(value);
  }
  const std::string request = WriteRequest(members);
  Check(IsJsonDocumentText(request));
  JsonValue again;
  Check(ParseJsonDocument(request, again));
  Check(Size(again) == members.size());
  for (const auto& [name, text] : members)
    Check(again.members().at(name).bytes() == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool accepted = IsJsonDocumentText(text);
  JsonValue root;
  Check(ParseJsonDocument("[7]", root));
  const bool parsed = ParseJsonDocument(text, root);
  Check(accepted || (!parsed && Text(Element(root, 0)) == "7"));
  if (!parsed)
    return 0;
  ReadAll(root);
  if (root.IsObject())
    WriteAndReadBack(root);
  return 0;
}
