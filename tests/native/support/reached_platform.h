// The platform a sweep's calls arrive at, between the swept platform's hooks and the fake: it passes every
// call on and counts, by the interface's own function name, each one that arrived, so a sweep can tell
// whether every call that reached the fake first passed its hooks. It is written out by hand, not built on
// the forwarding platform, so that a call the forwarding platform passes on without its hooks still shows
// here. Libraries it hands out count their export lookups the same way.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace orvel::testing {

class ReachedPlatform final : public platform::Platform {
 public:
  explicit ReachedPlatform(platform::Platform& inner) : inner_(inner) {}

  // How many calls of each function arrived, by its name in the interface ("ProfileSectionNames").
  std::map<std::string, int> Reached();
  // Counts one call of `function`; the libraries handed out report here.
  void Count(const char* function);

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
  platform::Result<std::unique_ptr<platform::Thread>> StartThread(std::function<void()> body) override;
  platform::Result<std::unique_ptr<platform::StopEvent>> CreateStopEvent() override;
  void DebugOutput(const char* text) override;
  std::u16string ErrorMessage(uint32_t code) override;

 private:
  platform::Platform& inner_;
  std::mutex mutex_;
  std::map<std::string, int> reached_;
};

}  // namespace orvel::testing
