// The code-page conversions of wide_text.h off Windows, through the C library's iconv: the native lane's
// stand-in for the system's tables. Linux's own text is UTF-8, so the system code page (0) is UTF-8 there.
#include <iconv.h>

#include <cerrno>
#include <string>

#include "tools/orvel_host/utf8_text.h"
#include "tools/orvel_host/wide_text.h"

namespace orvel::sim {
namespace {

constexpr unsigned int kSystemCodePage = 0;
constexpr unsigned int kUtf8CodePage = 65001;

bool IsUtf8(unsigned int codePage) {
  return codePage == kSystemCodePage || codePage == kUtf8CodePage;
}

// `text` from one encoding to the other; a sequence the target lacks, or bytes the source does not
// spell, become `standIn` and the conversion goes on after the source's next `skip` bytes.
std::string Convert(const std::string& text,
                    const std::string& to,
                    const std::string& from,
                    const std::string& standIn,
                    size_t (*skip)(const std::string&, size_t)) {
  iconv_t converter = iconv_open(to.c_str(), from.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1))
    return text;
  std::string out;
  char buffer[256];
  size_t at = 0;
  while (at < text.size()) {
    char* in = const_cast<char*>(text.data() + at);
    size_t inLeft = text.size() - at;
    char* put = buffer;
    size_t outLeft = sizeof buffer;
    const size_t done = iconv(converter, &in, &inLeft, &put, &outLeft);
    const int error = errno;
    out.append(buffer, put);
    at = text.size() - inLeft;
    if (done == static_cast<size_t>(-1) && error != E2BIG) {
      out += standIn;
      at += skip(text, at);
    }
  }
  iconv_close(converter);
  return out;
}

size_t OneByte(const std::string&, size_t) {
  return 1;
}

// The length of the UTF-8 character at `at`: the source of Utf8ToCodePage is UTF-8.
size_t OneCharacter(const std::string& text, size_t at) {
  size_t length = 1;
  while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
    ++length;
  return length;
}

std::string CodePageName(unsigned int codePage) {
  return "CP" + std::to_string(codePage);
}

}  // namespace

std::string SystemToUtf8(const std::string& text) {
  return CodePageToUtf8(text, kSystemCodePage);
}

std::string CodePageToUtf8(const std::string& text, unsigned int codePage) {
  if (IsUtf8(codePage))
    return RepairedUtf8(text);
  return Convert(text, "UTF-8", CodePageName(codePage), "\xEF\xBF\xBD", OneByte);
}

std::string Utf8ToCodePage(const std::string& text, unsigned int codePage) {
  const std::string repaired = RepairedUtf8(text);
  if (IsUtf8(codePage))
    return repaired;
  return Convert(repaired, CodePageName(codePage), "UTF-8", "?", OneCharacter);
}

}  // namespace orvel::sim
