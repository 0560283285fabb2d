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
void ReadAll(const Json::Value& value) {
  (void)Text(value);
  const Json::ArrayIndex size = Size(value);
  Check(Member(value, "user").isNull() || value.isObject());
  Check(Element(Member(value, "user"), 0).isNull() || value.isObject());
  Check(Element(value, size).isNull());
  if (value.isObject()) {
    for (const std::string& name : value.getMemberNames())
      ReadAll(Member(value, name.c_str()));
  } else {
    for (Json::ArrayIndex i = 0; i < size; ++i)
      ReadAll(Element(value, i));
  }
}

void WriteAndReadBack(const Json::Value& root) {
  RequestMembers members;
  for (const std::string& name : root.getMemberNames()) {
    if (root[name].isString())
      members[name] = Text(root[name]);
  }
  const std::string request = WriteRequest(members);
  Check(IsJsonDocumentText(request));
  Json::Value again;
  Check(ParseJsonDocument(request, again));
  Check(again.size() == members.size());
  for (const auto& [name, text] : members)
    Check(again[name].asString() == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool accepted = IsJsonDocumentText(text);
  Json::Value root(7);
  const bool parsed = ParseJsonDocument(text, root);
  Check(accepted || (!parsed && root == Json::Value(7)));
  if (!parsed)
    return 0;
  ReadAll(root);
  if (root.isObject())
    WriteAndReadBack(root);
  return 0;
}
