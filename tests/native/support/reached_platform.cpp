#include "tests/native/support/reached_platform.h"

#include <utility>

namespace orvel::testing {
namespace {

class ReachedLibrary final : public platform::Library {
 public:
  ReachedLibrary(std::unique_ptr<platform::Library> inner, ReachedPlatform& owner)
      : inner_(std::move(inner)), owner_(owner) {}
  platform::Result<void*> FindExport(const char* name) const override {
    owner_.Count(__func__);
    return inner_->FindExport(name);
  }

 private:
  std::unique_ptr<platform::Library> inner_;
  ReachedPlatform& owner_;
};

}  // namespace

std::map<std::string, int> ReachedPlatform::Reached() {
  std::lock_guard<std::mutex> lock(mutex_);
  return reached_;
}

void ReachedPlatform::Count(const char* function) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++reached_[function];
}

// Each call counts under its own name (__func__), so no name is spelt twice.
platform::Result<std::u16string> ReachedPlatform::ExecutablePath() {
  Count(__func__);
  return inner_.ExecutablePath();
}

platform::Result<void> ReachedPlatform::ChangeCurrentDirectory(const std::u16string& directory) {
  Count(__func__);
  return inner_.ChangeCurrentDirectory(directory);
}

platform::Result<std::unique_ptr<platform::Library>> ReachedPlatform::OpenLibrary(
    const std::u16string& path) {
  Count(__func__);
  platform::Result<std::unique_ptr<platform::Library>> library = inner_.OpenLibrary(path);
  if (!library)
    return library;
  return std::unique_ptr<platform::Library>(std::make_unique<ReachedLibrary>(std::move(*library), *this));
}

platform::Result<std::u16string> ReachedPlatform::ReadProfileString(const std::u16string& file,
                                                                    const std::u16string& section,
                                                                    const std::u16string& key,
                                                                    uint32_t capacity) {
  Count(__func__);
  return inner_.ReadProfileString(file, section, key, capacity);
}

platform::Result<void> ReachedPlatform::WriteProfileString(const std::u16string& file,
                                                           const std::u16string& section,
                                                           const std::u16string& key,
                                                           const std::u16string& value) {
  Count(__func__);
  return inner_.WriteProfileString(file, section, key, value);
}

platform::Result<void> ReachedPlatform::WriteProfileSection(
    const std::u16string& file,
    const std::u16string& section,
    const std::vector<platform::ProfileEntry>& entries) {
  Count(__func__);
  return inner_.WriteProfileSection(file, section, entries);
}

platform::Result<void> ReachedPlatform::RemoveProfileSection(const std::u16string& file,
                                                             const std::u16string& section) {
  Count(__func__);
  return inner_.RemoveProfileSection(file, section);
}

platform::Result<std::vector<std::u16string>> ReachedPlatform::ProfileSectionNames(
    const std::u16string& file) {
  Count(__func__);
  return inner_.ProfileSectionNames(file);
}

platform::Result<std::vector<platform::ProcessEntry>> ReachedPlatform::ProcessSnapshot() {
  Count(__func__);
  return inner_.ProcessSnapshot();
}

uint32_t ReachedPlatform::ActiveConsoleSession() {
  Count(__func__);
  return inner_.ActiveConsoleSession();
}

platform::Result<uint32_t> ReachedPlatform::SessionOfProcess(uint32_t processId) {
  Count(__func__);
  return inner_.SessionOfProcess(processId);
}

platform::Result<platform::AccountName> ReachedPlatform::ProcessOwner(uint32_t processId) {
  Count(__func__);
  return inner_.ProcessOwner(processId);
}

platform::Result<std::string> ReachedPlatform::FromWide(const char16_t* text, platform::CodePage codePage) {
  Count(__func__);
  return inner_.FromWide(text, codePage);
}

platform::Result<std::u16string> ReachedPlatform::ToWide(const char* text, platform::CodePage codePage) {
  Count(__func__);
  return inner_.ToWide(text, codePage);
}

bool ReachedPlatform::EqualIgnoringCase(const std::u16string& a, const std::u16string& b) {
  Count(__func__);
  return inner_.EqualIgnoringCase(a, b);
}

int64_t ReachedPlatform::Now() {
  Count(__func__);
  return inner_.Now();
}

platform::Result<platform::LocalDateTime> ReachedPlatform::ToLocalTime(int64_t moment) {
  Count(__func__);
  return inner_.ToLocalTime(moment);
}

platform::Result<std::unique_ptr<platform::Thread>> ReachedPlatform::StartThread(std::function<void()> body) {
  Count(__func__);
  return inner_.StartThread(std::move(body));
}

platform::Result<std::unique_ptr<platform::StopEvent>> ReachedPlatform::CreateStopEvent() {
  Count(__func__);
  return inner_.CreateStopEvent();
}

void ReachedPlatform::DebugOutput(const char* text) {
  Count(__func__);
  inner_.DebugOutput(text);
}

std::u16string ReachedPlatform::ErrorMessage(uint32_t code) {
  Count(__func__);
  return inner_.ErrorMessage(code);
}

}  // namespace orvel::testing
