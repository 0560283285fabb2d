#include "tools/orvel_host/wide_text.h"

#include "platform/utf8_sequence.h"

namespace orvel::sim {
namespace {

constexpr char32_t kReplacement = platform::kReplacementCharacter;

void AppendUtf16(std::wstring& out, char32_t codePoint) {
  if (codePoint < 0x10000) {
    out.push_back(static_cast<wchar_t>(codePoint));
    return;
  }
  codePoint -= 0x10000;
  out.push_back(static_cast<wchar_t>(0xD800 + (codePoint >> 10)));
  out.push_back(static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF)));
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

template <typename Unit>
std::string Utf16ToUtf8(const Unit* units, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const char32_t unit = static_cast<char32_t>(units[i]);
    if (IsHighSurrogate(unit) && i + 1 < length && IsLowSurrogate(static_cast<char32_t>(units[i + 1]))) {
      const char32_t low = static_cast<char32_t>(units[++i]);
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit) || unit > 0x10FFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace

std::wstring Utf8ToWideReplacing(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const platform::Utf8Sequence sequence = platform::ReadUtf8Sequence(text, at);
    AppendUtf16(out, sequence.codePoint);
    at += sequence.length;
  }
  return out;
}

std::string WideToUtf8(const std::wstring& text) {
  return Utf16ToUtf8(text.data(), text.size());
}

std::string WideToUtf8(const char16_t* text) {
  return text != nullptr ? Utf16ToUtf8(text, std::char_traits<char16_t>::length(text)) : std::string();
}

}  // namespace orvel::sim
