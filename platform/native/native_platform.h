// The native lane's platform: the facts that Linux can give for real (code pages through iconv, threads,
// the C library's clock) with the Windows-only facts left to a derived class, such as the native tests'
// fake, which answers them from tables.
#pragma once

#include <atomic>

#include "platform/platform.h"

namespace orvel::platform::native {

class NativePlatform : public Platform {
 public:
  // `systemCodePage` is the Windows number of the code page that stands in for CP_ACP (936 or 1252).
  explicit NativePlatform(uint32_t systemCodePage = 1252) : systemCodePage_(systemCodePage) {}

  void SetSystemCodePage(uint32_t codePage) { systemCodePage_ = codePage; }
  uint32_t SystemCodePage() const { return systemCodePage_; }

  Result<std::string> FromWide(const char16_t* text, CodePage codePage) override;
  Result<std::u16string> ToWide(const char* text, CodePage codePage) override;
  bool EqualIgnoringCase(const std::u16string& a, const std::u16string& b) override;

  int64_t Now() override;
  Result<LocalDateTime> ToLocalTime(int64_t moment) override;

  Result<std::unique_ptr<Thread>> StartThread(std::function<void()> body) override;
  Result<std::unique_ptr<StopEvent>> CreateStopEvent() override;

  void DebugOutput(const char* text) override;
  // The C library's text for an errno value.
  std::u16string ErrorMessage(uint32_t code) override;

 private:
  uint32_t Resolve(CodePage codePage) const;

  std::atomic<uint32_t> systemCodePage_;
};

// Code-page conversion as Windows does it with flags 0, for the code pages the native lane knows
// (65001, 936, 1252). Exposed for the platform's own tests.
std::optional<std::string> ConvertFromUtf16(const std::u16string& text, uint32_t codePage);
std::optional<std::u16string> ConvertToUtf16(const std::string& text, uint32_t codePage);

}  // namespace orvel::platform::native
