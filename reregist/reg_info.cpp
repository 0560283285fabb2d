#include "reregist/reg_info.h"

#include "host/log_lines.h"
#include "text/conversions.h"

namespace orvel::reregist {
namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
constexpr char kOpening[] = "<RegInfo>";
constexpr char kClosing[] = "</RegInfo>";
constexpr char kItemClosing[] = "\"/>";

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The UTF-8 sequence at `text[i]`: how many bytes it takes (a byte that starts no complete sequence
// takes itself alone) and whether it encodes a character XML 1.0 can hold.
struct Sequence {
  size_t length;
  bool xmlCharacter;
};

Sequence SequenceAt(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80)
    return {1, lead >= 0x20};
  size_t length = 0;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, c = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3, c = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4, c = lead & 0x07;
  else
    return {1, false};
  if (i + length > text.size())
    return {1, false};
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80)
      return {1, false};
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool allowed =
      c >= smallest[length] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF;
  return {length, allowed};
}

// The detail sits inside a double-quoted attribute, so the document stays well-formed whatever the server
// sent: the five predefined entities for the markup characters; tab, line feed and carriage return as
// character references, which an XML reader keeps (it turns them into blanks when they stand as they
// are); and U+FFFD for what XML cannot hold at all (other control characters, U+FFFE, U+FFFF, bytes
// that are not UTF-8), one for each character or stray byte.
void AppendEscaped(std::string& out, const std::string& detail) {
  for (size_t i = 0; i < detail.size();) {
    const char c = detail[i];
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default: {
        const Sequence sequence = SequenceAt(detail, i);
        if (sequence.xmlCharacter)
          out.append(detail, i, sequence.length);
        else
          out += kReplacement;
        i += sequence.length;
        continue;
      }
    }
    ++i;
  }
}

void AppendItem(std::string& out,
                const std::u16string& itemSwitch,
                const char* opening,
                const std::string& detail) {
  if (itemSwitch != u"1")
    return;
  out += opening;
  AppendEscaped(out, detail);
  out += kItemClosing;
}

}  // namespace

std::string BuildRegInfo(const UserDetails& details, const policy::PolicySettings& settings) {
  std::string document = kDeclaration;
  document += kOpening;
  AppendItem(document, settings.sendOrg, u8"<Item title=\"组织机构\" key=\"orgInfo\" value=\"",
             details.orgPath);
  AppendItem(document, settings.sendName, u8"<Item title=\"姓名\" key=\"holderName\" value=\"", details.name);
  AppendItem(document, settings.sendWorkId, u8"<Item title=\"员工编号\" key=\"userCode\" value=\"",
             details.workId);
  AppendItem(document, settings.sendTel, u8"<Item title=\"联系电话\" key=\"tel\" value=\"", details.tel);
  AppendItem(document, settings.sendMail, u8"<Item title=\"邮箱\" key=\"email\" value=\"", details.email);
  document += kClosing;
  return document;
}

int32_t DeliverRegInfo(platform::Platform& platform,
                       HostBus& bus,
                       const std::string& document,
                       SendReRegInfoFn sendReRegInfo) {
  const int32_t accepted = sendReRegInfo(document.c_str(), static_cast<int32_t>(document.size()));
  std::u16string logged;
  text::Utf8ToWide(platform, document, logged);
  Log(bus, ORVEL_HERE, log_lines::kRegInfoSent, logged);
  return accepted;
}

}  // namespace orvel::reregist
