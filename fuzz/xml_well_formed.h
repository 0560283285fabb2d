// A small checker of XML 1.0 well-formedness, for the fuzz targets that build the RegInfo document.
//
// Covers what a document without a DTD can hold: an optional XML declaration, one root element with
// attributes and nested elements, character data, comments, the five predefined entities and character
// references, all in strict UTF-8 where every character must be an XML Char. Processing instructions other
// than the declaration, CDATA sections and a DOCTYPE are reported as not well-formed: the documents checked
// here never contain them.
#pragma once

#include <string>
#include <string_view>

namespace orvel::fuzzing {

// Empty text when `document` is well-formed; otherwise what is wrong and at which byte.
std::string XmlWellFormednessError(std::string_view document);

}  // namespace orvel::fuzzing
