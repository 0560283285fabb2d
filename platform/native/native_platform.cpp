#include "platform/native/native_platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>

#include <locale.h>
#include <wctype.h>

#include "platform/c_time.h"

namespace orvel::platform::native {

uint32_t NativePlatform::Resolve(CodePage codePage) const {
  return codePage == CodePage::kSystem ? systemCodePage_.load() : static_cast<uint32_t>(codePage);
}

Result<std::string> NativePlatform::FromWide(const char16_t* text, CodePage codePage) {
  // Cleared so that an unsupported code page, which fails before any iconv call, reports 0 and not
  // a stale error.
  errno = 0;
  std::optional<std::string> converted = ConvertFromUtf16(std::u16string(text), Resolve(codePage));
  if (!converted)
    return Failure{"iconv", static_cast<uint32_t>(errno)};
  return std::move(*converted);
}

Result<std::u16string> NativePlatform::ToWide(const char* text, CodePage codePage) {
  errno = 0;
  std::optional<std::u16string> converted = ConvertToUtf16(std::string(text), Resolve(codePage));
  if (!converted)
    return Failure{"iconv", static_cast<uint32_t>(errno)};
  return std::move(*converted);
}

bool NativePlatform::EqualIgnoringCase(const std::u16string& a, const std::u16string& b) {
  // Windows folds the case of every letter, not only ASCII's; the C locale's tables know ASCII alone, so
  // the comparison takes C.UTF-8's, whatever locale the process runs in.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const wint_t x = static_cast<wint_t>(a[i]);
    const wint_t y = static_cast<wint_t>(b[i]);
    if (unicode != static_cast<locale_t>(0) ? towlower_l(x, unicode) != towlower_l(y, unicode)
                                            : std::towlower(x) != std::towlower(y))
      return false;
  }
  return true;
}

int64_t NativePlatform::Now() {
  return CTimeNow();
}

Result<LocalDateTime> NativePlatform::ToLocalTime(int64_t moment) {
  return CTimeToLocal(moment);
}

void NativePlatform::DebugOutput(const char* text) {
  std::fprintf(stderr, "%s", text);
}

std::u16string NativePlatform::ErrorMessage(uint32_t code) {
  char buffer[256] = {};
  // The GNU form: the text may be a static one rather than the buffer.
  const char* text = strerror_r(static_cast<int>(code), buffer, sizeof(buffer));
  return ConvertToUtf16(text, 65001).value_or(std::u16string());
}

}  // namespace orvel::platform::native
