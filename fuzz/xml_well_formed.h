// XML 1.0 well-formedness, for the fuzz targets that build the RegInfo document: expat's verdict, with
// two rules of our own for what these documents never hold: an XML declaration must say version 1.0, and
// a document type declaration is an error.
#pragma once

#include <string>
#include <string_view>

namespace orvel::fuzzing {

// Empty text when `document` is well-formed; otherwise what is wrong and at which byte.
std::string XmlWellFormednessError(std::string_view document);

}  // namespace orvel::fuzzing
