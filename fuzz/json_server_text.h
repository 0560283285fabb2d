// The texts a server can send as an answer: JSON (RFC 8259) as the first value, followed by any bytes,
// with what else JsonCpp's reader and the plug-in's both read the same way: any bytes in strings (control
// bytes, NUL and bytes that are not UTF-8 included), and comments wherever blanks may stand, except
// between a member's name and its colon and inside an empty array. Not among them: what no serializer
// writes and the two readers judge differently (numbers such as 01, 1. or -, numbers with more than 300
// digits before the point or a positive exponent above 308, a trailing comma, a comment or other token
// standing for the comma between members, an escaped high surrogate without its low one).
#pragma once

#include <string_view>

namespace orvel::fuzzing {

[[nodiscard]] bool IsServerText(std::string_view text);

}  // namespace orvel::fuzzing
