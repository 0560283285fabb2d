// Renders a host log line the way the agent's wide printf does, for the host simulator and the tests:
// "%s" takes UTF-16 text, "%d" and "%i" a signed and "%u" an unsigned 32-bit number, "%%" a percent sign.
// Any other conversion is copied as it stands and takes no argument.
#pragma once

#include <cstdarg>
#include <string>

namespace orvel::sim {

[[nodiscard]] std::u16string FormatHostLine(const char16_t* format, va_list args);

}  // namespace orvel::sim
