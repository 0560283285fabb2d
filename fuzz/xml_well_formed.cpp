#include "fuzz/xml_well_formed.h"

#include <expat.h>

#include <memory>
#include <type_traits>

namespace orvel::fuzzing {
namespace {

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using Parser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree>;

struct Check {
  XML_Parser parser;
  std::string error;  // what our own rules found
};

void Fail(Check& check, const char* what) {
  check.error = what;
  XML_StopParser(check.parser, XML_FALSE);
}

// Expat reads any version number; the documents checked here are XML 1.0.
void CheckDeclaration(void* userData, const XML_Char* version, const XML_Char*, int) {
  if (version != nullptr && std::string_view(version) != "1.0")
    Fail(*static_cast<Check*>(userData), "an XML version other than 1.0");
}

// A document type declaration would let a document define its own entities; the documents checked here
// never carry one, so its presence alone is an error.
void RejectDoctype(void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  Fail(*static_cast<Check*>(userData), "a document type declaration");
}

}  // namespace

std::string XmlWellFormednessError(std::string_view document) {
  const Parser parser(XML_ParserCreate(nullptr));
  if (!parser)
    return "the XML parser could not be created";
  Check check{parser.get(), {}};
  XML_SetUserData(parser.get(), &check);
  XML_SetXmlDeclHandler(parser.get(), &CheckDeclaration);
  XML_SetStartDoctypeDeclHandler(parser.get(), &RejectDoctype);
  const bool parsed =
      XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), XML_TRUE) == XML_STATUS_OK;
  if (parsed)
    return {};
  const std::string what =
      !check.error.empty() ? check.error : XML_ErrorString(XML_GetErrorCode(parser.get()));
  return what + " at byte " + std::to_string(XML_GetCurrentByteIndex(parser.get()));
}

}  // namespace orvel::fuzzing
