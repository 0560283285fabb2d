#include "plugin/guarded_services.h"

namespace orvel {
namespace {

class GuardedLibrary final : public platform::Library {
 public:
  GuardedLibrary(std::unique_ptr<platform::Library> inner, const std::atomic<bool>& abandoned)
      : inner_(std::move(inner)), abandoned_(abandoned) {}
  void* FindExport(const char* name) const override {
    return abandoned_.load() ? nullptr : inner_->FindExport(name);
  }

 private:
  std::unique_ptr<platform::Library> inner_;
  const std::atomic<bool>& abandoned_;
};

}  // namespace

std::u16string GuardedPlatform::ExecutablePath() {
  return Silent() ? std::u16string() : inner_.ExecutablePath();
}

void GuardedPlatform::ChangeCurrentDirectory(const std::u16string& directory) {
  if (!Silent())
    inner_.ChangeCurrentDirectory(directory);
}

std::unique_ptr<platform::Library> GuardedPlatform::OpenLibrary(const std::u16string& path) {
  if (Silent())
    return nullptr;
  std::unique_ptr<platform::Library> library = inner_.OpenLibrary(path);
  if (!library)
    return nullptr;
  return std::make_unique<GuardedLibrary>(std::move(library), abandoned_);
}

std::u16string GuardedPlatform::ReadProfileString(const std::u16string& file,
                                                  const std::u16string& section,
                                                  const std::u16string& key,
                                                  uint32_t capacity) {
  return Silent() ? std::u16string() : inner_.ReadProfileString(file, section, key, capacity);
}

bool GuardedPlatform::WriteProfileString(const std::u16string& file,
                                         const std::u16string& section,
                                         const std::u16string& key,
                                         const std::u16string& value) {
  return !Silent() && inner_.WriteProfileString(file, section, key, value);
}

bool GuardedPlatform::WriteProfileSection(const std::u16string& file,
                                          const std::u16string& section,
                                          const std::vector<platform::ProfileEntry>& entries) {
  return !Silent() && inner_.WriteProfileSection(file, section, entries);
}

bool GuardedPlatform::RemoveProfileSection(const std::u16string& file, const std::u16string& section) {
  return !Silent() && inner_.RemoveProfileSection(file, section);
}

std::optional<std::vector<std::u16string>> GuardedPlatform::ProfileSectionNames(const std::u16string& file) {
  if (Silent())
    return std::nullopt;
  return inner_.ProfileSectionNames(file);
}

std::optional<std::vector<platform::ProcessEntry>> GuardedPlatform::ProcessSnapshot() {
  if (Silent())
    return std::nullopt;
  return inner_.ProcessSnapshot();
}

uint32_t GuardedPlatform::ActiveConsoleSession() {
  return Silent() ? 0xFFFFFFFFu : inner_.ActiveConsoleSession();
}

std::optional<uint32_t> GuardedPlatform::SessionOfProcess(uint32_t processId) {
  if (Silent())
    return std::nullopt;
  return inner_.SessionOfProcess(processId);
}

std::optional<platform::AccountName> GuardedPlatform::ProcessOwner(uint32_t processId) {
  if (Silent())
    return std::nullopt;
  return inner_.ProcessOwner(processId);
}

std::optional<std::string> GuardedPlatform::FromWide(const char16_t* text, platform::CodePage codePage) {
  if (Silent())
    return std::nullopt;
  return inner_.FromWide(text, codePage);
}

std::optional<std::u16string> GuardedPlatform::ToWide(const char* text, platform::CodePage codePage) {
  if (Silent())
    return std::nullopt;
  return inner_.ToWide(text, codePage);
}

bool GuardedPlatform::EqualIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return !Silent() && inner_.EqualIgnoringCase(a, b);
}

int64_t GuardedPlatform::Now() {
  return Silent() ? 0 : inner_.Now();
}

std::optional<platform::LocalDateTime> GuardedPlatform::ToLocalTime(int64_t moment) {
  if (Silent())
    return std::nullopt;
  return inner_.ToLocalTime(moment);
}

std::optional<int64_t> GuardedPlatform::LocalMidnight(int year, int month, int day) {
  if (Silent())
    return std::nullopt;
  return inner_.LocalMidnight(year, month, day);
}

std::unique_ptr<platform::Thread> GuardedPlatform::StartThread(std::function<void()> body) {
  return Silent() ? nullptr : inner_.StartThread(std::move(body));
}

std::unique_ptr<platform::StopEvent> GuardedPlatform::CreateStopEvent() {
  return Silent() ? nullptr : inner_.CreateStopEvent();
}

void GuardedPlatform::DebugOutput(const char* text) {
  if (!Silent())
    inner_.DebugOutput(text);
}

void GuardedBus::Log(SourceLine where, uint32_t level, const char16_t* format) {
  if (!Silent())
    inner_.Log(where, level, format);
}

void GuardedBus::Log(SourceLine where, uint32_t level, const char16_t* format, const std::u16string& text) {
  if (!Silent())
    inner_.Log(where, level, format, text);
}

void GuardedBus::Log(SourceLine where,
                     uint32_t level,
                     const char16_t* format,
                     const std::u16string& text,
                     int32_t number) {
  if (!Silent())
    inner_.Log(where, level, format, text, number);
}

int32_t GuardedBus::Notify(int32_t a, int32_t b, void* c, int32_t d) {
  return Silent() ? 1 : inner_.Notify(a, b, c, d);
}

std::optional<std::string> GuardedUserLookup::GetEmployeeNumber(platform::Platform&, HostBus& bus) {
  return library_.GetEmployeeNumber(unguarded_, bus, [this] { return !abandoned_.load(); });
}

}  // namespace orvel
