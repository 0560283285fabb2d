// Conversions between the three kinds of text the plug-in meets: wide text (UTF-16), system text (the
// platform's ANSI code page) and UTF-8 text.
//
// A conversion takes its whole input up to the first zero unit. The assigning conversions return true and
// assign the result, or return false and leave `out` as it was, so a caller that emptied its target first
// goes on with empty text. None throws, logs or reports more than that.
#pragma once

#include <string>

#include "platform/platform.h"

namespace orvel::text {

// The primitives: measure, convert; a failure with its cause.
[[nodiscard]] platform::Result<std::string> WideToMultiByte(platform::Text& platform,
                                                            const std::u16string& text,
                                                            platform::CodePage codePage);
[[nodiscard]] platform::Result<std::u16string> MultiByteToWide(platform::Text& platform,
                                                               const std::string& text,
                                                               platform::CodePage codePage);

bool WideToSystem(platform::Text& platform, const std::u16string& in, std::string& out);
bool SystemToWide(platform::Text& platform, const std::string& in, std::u16string& out);
bool WideToUtf8(platform::Text& platform, const std::u16string& in, std::string& out);
// Through a temporary wide text; false when either step fails.
bool SystemToUtf8(platform::Text& platform, const std::string& in, std::string& out);
bool Utf8ToWide(platform::Text& platform, const std::string& in, std::u16string& out);

}  // namespace orvel::text
