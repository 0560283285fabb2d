// A platform that passes every call on to another one (the fake, in the sweeps) and reports it to a
// CallPlan first: a call the plan fails answers as the system's failure would and never reaches the inner
// platform; a call chosen for close is held after it has done its work. Libraries, threads and stop
// events it hands out report in the same way, so the plan sees every call the code makes.
//
// Each function is one line over `Through`, naming the Windows function whose failure it answers (or the
// value a failure gives, or none for a call that cannot fail), so a call added to the interface is swept
// once its line is here.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/platform.h"
#include "tests/native/support/call_plan.h"

namespace orvel::testing {

class SweptPlatform final : public platform::Platform {
 public:
  SweptPlatform(platform::Platform& inner, CallPlan& plan) : inner_(inner), plan_(plan) {}

  platform::Result<std::u16string> ExecutablePath() override;
  platform::Result<void> ChangeCurrentDirectory(const std::u16string& directory) override;
  platform::Result<std::unique_ptr<platform::Library>> OpenLibrary(const std::u16string& path) override;
  platform::Result<std::u16string> ReadProfileString(const std::u16string& file,
                                                     const std::u16string& section,
                                                     const std::u16string& key,
                                                     uint32_t capacity) override;
  platform::Result<void> WriteProfileString(const std::u16string& file,
                                            const std::u16string& section,
                                            const std::u16string& key,
                                            const std::u16string& value) override;
  platform::Result<void> WriteProfileSection(const std::u16string& file,
                                             const std::u16string& section,
                                             const std::vector<platform::ProfileEntry>& entries) override;
  platform::Result<void> RemoveProfileSection(const std::u16string& file,
                                              const std::u16string& section) override;
  platform::Result<std::vector<std::u16string>> ProfileSectionNames(const std::u16string& file) override;
  platform::Result<std::vector<platform::ProcessEntry>> ProcessSnapshot() override;
  uint32_t ActiveConsoleSession() override;
  platform::Result<uint32_t> SessionOfProcess(uint32_t processId) override;
  platform::Result<platform::AccountName> ProcessOwner(uint32_t processId) override;
  platform::Result<std::string> FromWide(const char16_t* text, platform::CodePage codePage) override;
  platform::Result<std::u16string> ToWide(const char* text, platform::CodePage codePage) override;
  bool EqualIgnoringCase(const std::u16string& a, const std::u16string& b) override;
  int64_t Now() override;
  platform::Result<platform::LocalDateTime> ToLocalTime(int64_t moment) override;
  platform::Result<int64_t> LocalMidnight(int year, int month, int day) override;
  platform::Result<std::unique_ptr<platform::Thread>> StartThread(std::function<void()> body) override;
  platform::Result<std::unique_ptr<platform::StopEvent>> CreateStopEvent() override;
  void DebugOutput(const char* text) override;
  std::u16string ErrorMessage(uint32_t code) override;

 private:
  // Reports the call `name` to the plan and either answers `failure()` or passes it on through `forward`.
  template <typename Forward, typename Failure>
  auto Through(std::string name, CallKind kind, Forward forward, Failure failure) -> decltype(forward()) {
    const CallPlan::Entered call = plan_.Enter(std::move(name), kind);
    if constexpr (std::is_void_v<decltype(forward())>) {
      if (!call.fails)
        forward();
      plan_.Leave(call);
    } else {
      if (call.fails)
        return failure();
      auto result = forward();
      plan_.Leave(call);
      return result;
    }
  }
  // A call the interface gives no failure.
  template <typename Forward>
  auto Through(std::string name, Forward forward) -> decltype(forward()) {
    return Through(std::move(name), CallKind::kInfallible, forward, forward);
  }
  // A call that fails as the Windows function `windowsFunction` does.
  template <typename Forward>
  auto Through(std::string name, CallKind kind, Forward forward, const char* windowsFunction)
      -> decltype(forward()) {
    return Through(std::move(name), kind, forward, [windowsFunction] {
      return platform::Failure{windowsFunction, kInjectedError};
    });
  }

  // ERROR_GEN_FAILURE: a failure the code can only report.
  static constexpr uint32_t kInjectedError = 31;

  platform::Platform& inner_;
  CallPlan& plan_;
};

}  // namespace orvel::testing
