// The request form is written here byte by byte rather than with Json::FastWriter: the library's writer
// turns bytes above 0x7F into \u escapes of what it takes for UTF-8 and writes control bytes in lower-case
// hex, while the registration library expects system text unchanged and upper-case hex.
#include "text/json_document.h"

namespace orvel::text {
namespace {

void AppendQuoted(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // A zero byte cannot come from system text; escaping it like the other controls keeps the
        // document valid JSON should one ever arrive.
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0x0F];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

std::string WriteRequest(const RequestMembers& members) {
  try {
    std::string out = "{";
    bool first = true;
    for (const auto& [name, value] : members) {
      if (!first)
        out += ',';
      first = false;
      AppendQuoted(out, name);
      out += ':';
      AppendQuoted(out, value);
    }
    out += "}\n";
    return out;
  } catch (...) {
    return std::string();
  }
}

}  // namespace orvel::text
