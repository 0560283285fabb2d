#include "platform/native/native_platform.h"

#include <cstdio>
#include <cwctype>

#include "platform/c_time.h"

namespace orvel::platform::native {

uint32_t NativePlatform::Resolve(CodePage codePage) const {
  return codePage == CodePage::kSystem ? systemCodePage_.load() : static_cast<uint32_t>(codePage);
}

std::optional<std::string> NativePlatform::FromWide(const char16_t* text, CodePage codePage) {
  return ConvertFromUtf16(std::u16string(text), Resolve(codePage));
}

std::optional<std::u16string> NativePlatform::ToWide(const char* text, CodePage codePage) {
  return ConvertToUtf16(std::string(text), Resolve(codePage));
}

bool NativePlatform::EqualIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
      return false;
  }
  return true;
}

int64_t NativePlatform::Now() {
  return CTimeNow();
}

std::optional<LocalDateTime> NativePlatform::ToLocalTime(int64_t moment) {
  return CTimeToLocal(moment);
}

std::optional<int64_t> NativePlatform::LocalMidnight(int year, int month, int day) {
  return CTimeLocalMidnight(year, month, day);
}

void NativePlatform::DebugOutput(const char* text) {
  std::fprintf(stderr, "%s", text);
}

}  // namespace orvel::platform::native
