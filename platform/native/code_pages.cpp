// Code-page conversions with Windows' flags-0 rules: UTF-8 is converted here directly (an unpaired
// surrogate or an invalid byte becomes U+FFFD), other code pages character by character through iconv
// (a character the code page lacks becomes "?" for each of its UTF-16 units, a byte sequence it cannot
// decode becomes U+FFFD).
#include <iconv.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "platform/native/native_platform.h"
#include "platform/utf8_sequence.h"

namespace orvel::platform::native {
namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (c >> 10));
    out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
  }
}

// The next code point of UTF-16 text; an unpaired surrogate gives U+FFFD.
char32_t NextCodePoint(const std::u16string& text, size_t& i) {
  const char16_t unit = text[i++];
  if (unit >= 0xD800 && unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
    return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i++] - 0xDC00);
  if (unit >= 0xD800 && unit <= 0xDFFF)
    return kReplacementCharacter;
  return unit;
}

std::string EncodeUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();)
    AppendUtf8(out, NextCodePoint(text, i));
  return out;
}

// Decodes UTF-8 as the Windows platform does with flags 0: each maximal ill-formed subpart becomes U+FFFD,
// except that a lead whose second byte is a continuation byte outside the lead's range (an overlong form,
// a surrogate, a value past U+10FFFF) is replaced together with that byte.
std::u16string DecodeUtf8(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const Utf8Sequence sequence = ReadUtf8Sequence(text, i);
    AppendUtf16(out, sequence.codePoint);
    i += !sequence.wellFormed && sequence.length == 1 && sequence.spelledLength > 1 ? 2 : sequence.length;
  }
  return out;
}

const char* IconvName(uint32_t codePage) {
  switch (codePage) {
    case 936:
      return "CP936";
    case 1252:
      return "CP1252";
    default:
      return nullptr;
  }
}

// One descriptor per direction and code page for the life of the process, used under one lock: iconv
// descriptors are not thread-safe, and opening and closing them loads and unloads gconv modules, which
// must not happen from several threads at once.
class Iconv {
 public:
  static std::unique_lock<std::mutex> Lock() {
    static std::mutex mutex;
    return std::unique_lock<std::mutex>(mutex);
  }
  // The shared converter; call with the lock held.
  static Iconv& Get(const char* to, const char* from) {
    static std::map<std::pair<std::string, std::string>, std::unique_ptr<Iconv>> converters;
    auto& slot = converters[{to, from}];
    if (!slot)
      slot.reset(new Iconv(to, from));
    return *slot;
  }
  ~Iconv() {
    if (valid())
      iconv_close(handle_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts one unit of input; false when iconv cannot.
  bool Convert(const char* in, size_t inLength, std::string& out) {
    char buffer[16];
    char* inPtr = const_cast<char*>(in);
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(handle_, &inPtr, &inLength, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLength != 0)
      return false;
    out.append(buffer, sizeof(buffer) - outLeft);
    return true;
  }

 private:
  Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {}

  iconv_t handle_;
};

// Windows 1252 maps its five undefined bytes to the C1 controls of the same value.
bool IsUndefinedIn1252(unsigned char b) {
  return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

}  // namespace

std::optional<std::string> ConvertFromUtf16(const std::u16string& text, uint32_t codePage) {
  if (codePage == 65001)
    return EncodeUtf8(text);
  const char* name = IconvName(codePage);
  if (name == nullptr)
    return std::nullopt;
  const auto lock = Iconv::Lock();
  Iconv& converter = Iconv::Get(name, "UTF-32LE");
  if (!converter.valid())
    return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = NextCodePoint(text, i);
    if (codePage == 1252 && c < 0x100 && IsUndefinedIn1252(static_cast<unsigned char>(c))) {
      out += static_cast<char>(c);
      continue;
    }
    const char bytes[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                           static_cast<char>((c >> 16) & 0xFF), static_cast<char>(c >> 24)};
    // A character the code page lacks is one default character for each UTF-16 unit: two for a
    // character beyond the Basic Multilingual Plane.
    if (!converter.Convert(bytes, sizeof(bytes), out))
      out += c >= 0x10000 ? "??" : "?";
  }
  return out;
}

std::optional<std::u16string> ConvertToUtf16(const std::string& text, uint32_t codePage) {
  if (codePage == 65001)
    return DecodeUtf8(text);
  const char* name = IconvName(codePage);
  if (name == nullptr)
    return std::nullopt;
  const auto lock = Iconv::Lock();
  Iconv& converter = Iconv::Get("UTF-16LE", name);
  if (!converter.valid())
    return std::nullopt;
  std::u16string out;
  std::string units;
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (codePage == 1252 && IsUndefinedIn1252(b)) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    // A lead byte of a double-byte code page takes its trail byte with it when that converts.
    units.clear();
    if (codePage == 936 && b >= 0x81 && b <= 0xFE && i + 1 < text.size() &&
        converter.Convert(&text[i], 2, units)) {
      i += 2;
    } else if (converter.Convert(&text[i], 1, units)) {
      i += 1;
    } else {
      out += static_cast<char16_t>(kReplacementCharacter);
      i += 1;
      continue;
    }
    for (size_t k = 0; k + 1 < units.size(); k += 2)
      out += static_cast<char16_t>(static_cast<unsigned char>(units[k]) |
                                   (static_cast<unsigned char>(units[k + 1]) << 8));
  }
  return out;
}

}  // namespace orvel::platform::native
