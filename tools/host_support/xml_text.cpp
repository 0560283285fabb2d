#include "tools/host_support/xml_text.h"

#include "platform/utf8_sequence.h"

namespace orvel::sim {

std::string XmlEscaped(std::string_view utf8) {
  constexpr const char* kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    const platform::Utf8Sequence sequence = platform::ReadUtf8Sequence(utf8, at);
    const char32_t c = sequence.codePoint;
    if (!sequence.wellFormed || c == 0xFFFE || c == 0xFFFF ||
        (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
      out += kReplacement;
    else if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else if (c == '\'')
      out += "&apos;";
    else if (c == '\r')
      out += "&#13;";
    else
      out.append(utf8.substr(at, sequence.length));
    at += sequence.length;
  }
  return out;
}

}  // namespace orvel::sim
