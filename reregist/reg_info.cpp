#include "reregist/reg_info.h"

#include "host/log_lines.h"
#include "platform/utf8_sequence.h"
#include "text/conversions.h"

namespace orvel::reregist {
namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
constexpr char kOpening[] = "<RegInfo>";
constexpr char kClosing[] = "</RegInfo>";
constexpr char kItemClosing[] = "\"/>";

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Whether the well-formed character `c` is one XML 1.0 can hold.
bool IsXmlCharacter(char32_t c) {
  return c >= 0x20 && c != 0xFFFE && c != 0xFFFF;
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
        // A forbidden value spelled in full (a surrogate, an overlong form) counts as one character.
        const platform::Utf8Sequence sequence = platform::ReadUtf8Sequence(detail, i);
        if (sequence.wellFormed && IsXmlCharacter(sequence.codePoint))
          out.append(detail, i, sequence.length);
        else
          out += kReplacement;
        i += sequence.spelledLength;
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
