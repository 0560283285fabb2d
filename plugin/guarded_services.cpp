#include "plugin/guarded_services.h"

namespace orvel {
namespace {

// What every call of an abandoned worker answers: it was not made.
constexpr platform::Failure kDropped{"abandoned worker", 0};

class GuardedLibrary final : public platform::Library {
 public:
  GuardedLibrary(std::unique_ptr<platform::Library> inner, const std::atomic<bool>& abandoned)
      : inner_(std::move(inner)), abandoned_(abandoned) {}
  platform::Result<void*> FindExport(const char* name) const override {
    if (abandoned_.load())
      return kDropped;
    return inner_->FindExport(name);
  }

 private:
  std::unique_ptr<platform::Library> inner_;
  const std::atomic<bool>& abandoned_;
};

}  // namespace

platform::Result<std::u16string> GuardedPlatform::ExecutablePath() {
  if (Silent())
    return kDropped;
  return inner_.ExecutablePath();
}

platform::Result<void> GuardedPlatform::ChangeCurrentDirectory(const std::u16string& directory) {
  if (Silent())
    return kDropped;
  return inner_.ChangeCurrentDirectory(directory);
}

platform::Result<std::unique_ptr<platform::Library>> GuardedPlatform::OpenLibrary(
    const std::u16string& path) {
  if (Silent())
    return kDropped;
  platform::Result<std::unique_ptr<platform::Library>> library = inner_.OpenLibrary(path);
  if (!library)
    return library;
  return std::unique_ptr<platform::Library>(
      std::make_unique<GuardedLibrary>(std::move(*library), abandoned_));
}

platform::Result<std::u16string> GuardedPlatform::ReadProfileString(const std::u16string& file,
                                                                    const std::u16string& section,
                                                                    const std::u16string& key,
                                                                    uint32_t capacity) {
  if (Silent())
    return kDropped;
  return inner_.ReadProfileString(file, section, key, capacity);
}

platform::Result<void> GuardedPlatform::WriteProfileString(const std::u16string& file,
                                                           const std::u16string& section,
                                                           const std::u16string& key,
                                                           const std::u16string& value) {
  if (Silent())
    return kDropped;
  return inner_.WriteProfileString(file, section, key, value);
}

platform::Result<void> GuardedPlatform::WriteProfileSection(
    const std::u16string& file,
    const std::u16string& section,
    const std::vector<platform::ProfileEntry>& entries) {
  if (Silent())
    return kDropped;
  return inner_.WriteProfileSection(file, section, entries);
}

platform::Result<void> GuardedPlatform::RemoveProfileSection(const std::u16string& file,
                                                             const std::u16string& section) {
  if (Silent())
    return kDropped;
  return inner_.RemoveProfileSection(file, section);
}

platform::Result<std::vector<std::u16string>> GuardedPlatform::ProfileSectionNames(
    const std::u16string& file) {
  if (Silent())
    return kDropped;
  return inner_.ProfileSectionNames(file);
}

platform::Result<std::vector<platform::ProcessEntry>> GuardedPlatform::ProcessSnapshot() {
  if (Silent())
    return kDropped;
  return inner_.ProcessSnapshot();
}

uint32_t GuardedPlatform::ActiveConsoleSession() {
  return Silent() ? 0xFFFFFFFFu : inner_.ActiveConsoleSession();
}

platform::Result<uint32_t> GuardedPlatform::SessionOfProcess(uint32_t processId) {
  if (Silent())
    return kDropped;
  return inner_.SessionOfProcess(processId);
}

platform::Result<platform::AccountName> GuardedPlatform::ProcessOwner(uint32_t processId) {
  if (Silent())
    return kDropped;
  return inner_.ProcessOwner(processId);
}

platform::Result<std::string> GuardedPlatform::FromWide(const char16_t* text, platform::CodePage codePage) {
  if (Silent())
    return kDropped;
  return inner_.FromWide(text, codePage);
}

platform::Result<std::u16string> GuardedPlatform::ToWide(const char* text, platform::CodePage codePage) {
  if (Silent())
    return kDropped;
  return inner_.ToWide(text, codePage);
}

bool GuardedPlatform::EqualIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return !Silent() && inner_.EqualIgnoringCase(a, b);
}

int64_t GuardedPlatform::Now() {
  return Silent() ? 0 : inner_.Now();
}

platform::Result<platform::LocalDateTime> GuardedPlatform::ToLocalTime(int64_t moment) {
  if (Silent())
    return kDropped;
  return inner_.ToLocalTime(moment);
}

platform::Result<int64_t> GuardedPlatform::LocalMidnight(int year, int month, int day) {
  if (Silent())
    return kDropped;
  return inner_.LocalMidnight(year, month, day);
}

platform::Result<std::unique_ptr<platform::Thread>> GuardedPlatform::StartThread(std::function<void()> body) {
  if (Silent())
    return kDropped;
  return inner_.StartThread(std::move(body));
}

platform::Result<std::unique_ptr<platform::StopEvent>> GuardedPlatform::CreateStopEvent() {
  if (Silent())
    return kDropped;
  return inner_.CreateStopEvent();
}

void GuardedPlatform::DebugOutput(const char* text) {
  if (!Silent())
    inner_.DebugOutput(text);
}

std::u16string GuardedPlatform::ErrorMessage(uint32_t code) {
  return Silent() ? std::u16string() : inner_.ErrorMessage(code);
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
