// Text for the XML reports the tools write (JUnit XML), as XML 1.0 character data or an attribute value.
#pragma once

#include <string>
#include <string_view>

namespace orvel::sim {

// `utf8` with the five markup characters as references, a carriage return as one too (a reader would
// turn a literal one into a line feed), tab and line feed as they are, and U+FFFD for what XML 1.0 cannot
// carry: the other control characters, U+FFFE, U+FFFF, and bytes that are not UTF-8 (one for each maximal
// ill-formed subpart, as platform/utf8_sequence.h reads them).
std::string XmlEscaped(std::string_view utf8);

}  // namespace orvel::sim
