#include "fuzz/xml_well_formed.h"

#include <cstdint>
#include <cstdio>
#include <set>

namespace orvel::fuzzing {
namespace {

constexpr int kMaxDepth = 256;

bool InRange(uint32_t c, uint32_t low, uint32_t high) {
  return c >= low && c <= high;
}

bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || InRange(c, 0x20, 0xD7FF) || InRange(c, 0xE000, 0xFFFD) ||
         InRange(c, 0x10000, 0x10FFFF);
}

bool IsSpace(uint32_t c) {
  return c == 0x20 || c == 0x9 || c == 0xD || c == 0xA;
}

bool IsNameStartChar(uint32_t c) {
  return c == ':' || c == '_' || InRange(c, 'A', 'Z') || InRange(c, 'a', 'z') || InRange(c, 0xC0, 0xD6) ||
         InRange(c, 0xD8, 0xF6) || InRange(c, 0xF8, 0x2FF) || InRange(c, 0x370, 0x37D) ||
         InRange(c, 0x37F, 0x1FFF) || InRange(c, 0x200C, 0x200D) || InRange(c, 0x2070, 0x218F) ||
         InRange(c, 0x2C00, 0x2FEF) || InRange(c, 0x3001, 0xD7FF) || InRange(c, 0xF900, 0xFDCF) ||
         InRange(c, 0xFDF0, 0xFFFD) || InRange(c, 0x10000, 0xEFFFF);
}

bool IsNameChar(uint32_t c) {
  return IsNameStartChar(c) || c == '-' || c == '.' || InRange(c, '0', '9') || c == 0xB7 ||
         InRange(c, 0x300, 0x36F) || InRange(c, 0x203F, 0x2040);
}

class Checker {
 public:
  explicit Checker(std::string_view document) : doc_(document) {}

  std::string Run() {
    if (LooksAt("<?xml") && pos_ + 5 < doc_.size() && IsSpace(static_cast<unsigned char>(doc_[pos_ + 5])))
      Declaration();
    Misc();
    if (ok() && !LooksAt("<"))
      Fail("no root element");
    if (ok())
      Element(0);
    Misc();
    if (ok() && pos_ != doc_.size())
      Fail("content after the root element");
    return error_;
  }

 private:
  bool ok() const { return error_.empty(); }

  void Fail(const std::string& what) {
    if (ok())
      error_ = what + " at byte " + std::to_string(pos_);
  }

  bool LooksAt(std::string_view text) const { return doc_.substr(pos_, text.size()) == text; }

  bool Take(std::string_view text) {
    if (!LooksAt(text))
      return false;
    pos_ += text.size();
    return true;
  }

  void Expect(std::string_view text) {
    if (ok() && !Take(text))
      Fail("expected \"" + std::string(text) + "\"");
  }

  // The code point at the current byte and its length in strict UTF-8 (no overlong forms, no surrogates);
  // false when the bytes there are no such character.
  bool Peek(uint32_t& c, size_t& length) const {
    if (pos_ >= doc_.size())
      return false;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(doc_[pos_ + i]); };
    const unsigned char lead = byte(0);
    uint32_t minimum = 0;
    if (lead < 0x80) {
      c = lead;
      length = 1;
      return true;
    }
    if (InRange(lead, 0xC2, 0xDF)) {
      c = lead & 0x1F;
      length = 2;
      minimum = 0x80;
    } else if (InRange(lead, 0xE0, 0xEF)) {
      c = lead & 0x0F;
      length = 3;
      minimum = 0x800;
    } else if (InRange(lead, 0xF0, 0xF4)) {
      c = lead & 0x07;
      length = 4;
      minimum = 0x10000;
    } else {
      return false;
    }
    if (pos_ + length > doc_.size())
      return false;
    for (size_t i = 1; i < length; ++i) {
      if ((byte(i) & 0xC0) != 0x80)
        return false;
      c = (c << 6) | (byte(i) & 0x3F);
    }
    return c >= minimum && c <= 0x10FFFF && !InRange(c, 0xD800, 0xDFFF);
  }

  // Consumes one character that must be an XML Char; false (with the error set) when it is not.
  bool TakeChar(uint32_t& c) {
    size_t length = 0;
    if (!Peek(c, length)) {
      Fail(pos_ >= doc_.size() ? "unexpected end" : "invalid UTF-8");
      return false;
    }
    if (!IsXmlChar(c)) {
      char code[16];
      std::snprintf(code, sizeof(code), "U+%04X", static_cast<unsigned>(c));
      Fail(std::string("character ") + code + " is not allowed in XML");
      return false;
    }
    pos_ += length;
    return true;
  }

  bool SkipSpace() {
    const size_t start = pos_;
    while (pos_ < doc_.size() && IsSpace(static_cast<unsigned char>(doc_[pos_])))
      ++pos_;
    return pos_ != start;
  }

  std::string Name() {
    const size_t start = pos_;
    uint32_t c = 0;
    size_t length = 0;
    if (!Peek(c, length) || !IsNameStartChar(c)) {
      Fail("expected a name");
      return {};
    }
    pos_ += length;
    while (Peek(c, length) && IsNameChar(c))
      pos_ += length;
    return std::string(doc_.substr(start, pos_ - start));
  }

  void Eq() {
    SkipSpace();
    Expect("=");
    SkipSpace();
  }

  // A quoted value of the declaration made only of the characters `allowed` accepts.
  template <typename Allowed>
  std::string DeclarationValue(Allowed allowed) {
    if (pos_ >= doc_.size() || (doc_[pos_] != '"' && doc_[pos_] != '\'')) {
      Fail("expected a quoted value");
      return {};
    }
    const char quote = doc_[pos_++];
    const size_t start = pos_;
    while (pos_ < doc_.size() && doc_[pos_] != quote && allowed(doc_[pos_]))
      ++pos_;
    const std::string value(doc_.substr(start, pos_ - start));
    if (pos_ >= doc_.size() || doc_[pos_] != quote)
      Fail("bad character in a declaration value");
    else
      ++pos_;
    return value;
  }

  void Declaration() {
    pos_ += 5;
    SkipSpace();
    Expect("version");
    Eq();
    const std::string version =
        DeclarationValue([](char c) { return c == '.' || InRange(static_cast<unsigned char>(c), '0', '9'); });
    if (ok() &&
        (version.size() < 3 || version.compare(0, 2, "1.") != 0 || version.find('.', 2) != std::string::npos))
      Fail("bad version");
    const bool spaced = SkipSpace();
    if (ok() && spaced && Take("encoding")) {
      Eq();
      const std::string encoding = DeclarationValue([](char c) {
        const auto u = static_cast<unsigned char>(c);
        return InRange(u, 'A', 'Z') || InRange(u, 'a', 'z') || InRange(u, '0', '9') || c == '.' || c == '_' ||
               c == '-';
      });
      const auto first = encoding.empty() ? 0u : static_cast<unsigned char>(encoding[0]) | 0x20u;
      if (ok() && !InRange(first, 'a', 'z'))
        Fail("bad encoding name");
      SkipSpace();
    }
    if (ok() && Take("standalone")) {
      Eq();
      const std::string standalone = DeclarationValue([](char c) { return c != '"' && c != '\''; });
      if (ok() && standalone != "yes" && standalone != "no")
        Fail("bad standalone value");
      SkipSpace();
    }
    Expect("?>");
  }

  void Comment() {
    pos_ += 4;  // "<!--"
    while (ok()) {
      if (Take("--")) {
        if (!Take(">"))
          Fail("\"--\" inside a comment");
        return;
      }
      uint32_t c = 0;
      TakeChar(c);
    }
  }

  void Misc() {
    while (ok()) {
      if (SkipSpace())
        continue;
      if (LooksAt("<!--")) {
        Comment();
        continue;
      }
      if (LooksAt("<?") || LooksAt("<!"))
        Fail("processing instruction or declaration outside the checked subset");
      return;
    }
  }

  // "&" has been seen: a predefined entity or a character reference that names an XML Char.
  void Reference() {
    ++pos_;
    if (Take("#")) {
      const bool hex = Take("x");
      uint64_t value = 0;
      size_t digits = 0;
      while (pos_ < doc_.size()) {
        const auto u = static_cast<unsigned char>(doc_[pos_]);
        int digit = -1;
        if (InRange(u, '0', '9'))
          digit = u - '0';
        else if (hex && InRange(u | 0x20, 'a', 'f'))
          digit = (u | 0x20) - 'a' + 10;
        if (digit < 0)
          break;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        if (value > 0x10FFFF)
          value = 0x110000;  // stays out of range however many digits follow
        ++digits;
        ++pos_;
      }
      if (digits == 0 || !Take(";"))
        Fail("bad character reference");
      else if (!IsXmlChar(static_cast<uint32_t>(value)))
        Fail("character reference to a character XML does not allow");
      return;
    }
    const std::string name = Name();
    if (!ok())
      return;
    if (!Take(";"))
      Fail("entity reference without \";\"");
    else if (name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos")
      Fail("undeclared entity \"" + name + "\"");
  }

  void AttributeValue() {
    if (pos_ >= doc_.size() || (doc_[pos_] != '"' && doc_[pos_] != '\'')) {
      Fail("expected a quoted attribute value");
      return;
    }
    const char quote = doc_[pos_++];
    while (ok()) {
      if (pos_ >= doc_.size()) {
        Fail("unterminated attribute value");
      } else if (doc_[pos_] == quote) {
        ++pos_;
        return;
      } else if (doc_[pos_] == '<') {
        Fail("\"<\" in an attribute value");
      } else if (doc_[pos_] == '&') {
        Reference();
      } else {
        uint32_t c = 0;
        TakeChar(c);
      }
    }
  }

  void Element(int depth) {
    if (depth > kMaxDepth) {
      Fail("elements nested too deeply for the checker");
      return;
    }
    ++pos_;  // "<"
    const std::string name = Name();
    std::set<std::string> attributes;
    while (ok()) {
      const bool spaced = SkipSpace();
      if (Take("/>"))
        return;
      if (Take(">"))
        break;
      if (!spaced) {
        Fail("expected white space, \">\" or \"/>\"");
        return;
      }
      const std::string attribute = Name();
      Eq();
      AttributeValue();
      if (ok() && !attributes.insert(attribute).second)
        Fail("attribute \"" + attribute + "\" given twice");
    }
    Content(depth);
    if (!ok())
      return;
    pos_ += 2;  // "</"
    const std::string closing = Name();
    SkipSpace();
    Expect(">");
    if (ok() && closing != name)
      Fail("</" + closing + "> closes <" + name + ">");
  }

  // Up to the "</" of the element's end tag.
  void Content(int depth) {
    while (ok()) {
      if (pos_ >= doc_.size()) {
        Fail("unclosed element");
      } else if (LooksAt("</")) {
        return;
      } else if (LooksAt("<!--")) {
        Comment();
      } else if (LooksAt("<?") || LooksAt("<!")) {
        Fail("CDATA or processing instruction outside the checked subset");
      } else if (LooksAt("<")) {
        Element(depth + 1);
      } else if (LooksAt("&")) {
        Reference();
      } else if (LooksAt("]]>")) {
        Fail("\"]]>\" in character data");
      } else {
        uint32_t c = 0;
        TakeChar(c);
      }
    }
  }

  std::string_view doc_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

std::string XmlWellFormednessError(std::string_view document) {
  return Checker(document).Run();
}

}  // namespace orvel::fuzzing
