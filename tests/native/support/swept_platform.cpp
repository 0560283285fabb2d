#include "tests/native/support/swept_platform.h"

#include <cstdio>

namespace orvel::testing {
namespace {

// At most 24 characters of `text` for a call's name: ASCII as it is, anything else as \uXXXX.
std::string Shown(const std::u16string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size() && i < 24; ++i) {
    if (text[i] >= 0x20 && text[i] < 0x7F) {
      shown += static_cast<char>(text[i]);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\u%04X", static_cast<unsigned>(text[i]));
      shown += escaped;
    }
  }
  return text.size() > 24 ? shown + "..." : shown;
}

std::string Shown(const char* bytes) {
  std::u16string widened;
  for (const char* p = bytes; *p != '\0'; ++p)
    widened += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return Shown(widened);
}

// The file name of a path, which tells the program's libraries apart.
std::string FileName(const std::u16string& path) {
  const size_t slash = path.rfind(u'\\');
  return Shown(slash == std::u16string::npos ? path : path.substr(slash + 1));
}

std::string Called(const char* function, const std::string& argument) {
  return std::string(function) + "(" + argument + ")";
}

class SweptLibrary final : public platform::Library {
 public:
  SweptLibrary(std::unique_ptr<platform::Library> inner, std::string file, CallPlan& plan)
      : inner_(std::move(inner)), file_(std::move(file)), plan_(plan) {}
  platform::Result<void*> FindExport(const char* name) const override {
    const CallPlan::Entered call = plan_.Enter(Called("FindExport", file_ + ":" + name), CallKind::kOther);
    if (call.fails)
      return platform::Failure{"GetProcAddress", 127};
    platform::Result<void*> address = inner_->FindExport(name);
    plan_.Leave(call);
    return address;
  }

 private:
  std::unique_ptr<platform::Library> inner_;
  std::string file_;
  CallPlan& plan_;
};

// Close's wait for the worker goes by the plan's clock.
class SweptThread final : public platform::Thread {
 public:
  SweptThread(std::unique_ptr<platform::Thread> inner, CallPlan& plan)
      : inner_(std::move(inner)), plan_(plan) {}
  bool WaitForExit(uint32_t timeoutMs) override {
    return plan_.CloseWaits(timeoutMs, [this](uint32_t ms) { return inner_->WaitForExit(ms); });
  }
  bool IsCurrent() const override { return inner_->IsCurrent(); }

 private:
  std::unique_ptr<platform::Thread> inner_;
  CallPlan& plan_;
};

// The worker's wait between cycles ends the run that the sweep looks at.
class SweptStopEvent final : public platform::StopEvent {
 public:
  SweptStopEvent(std::unique_ptr<platform::StopEvent> inner, CallPlan& plan)
      : inner_(std::move(inner)), plan_(plan) {}
  void Signal() override { inner_->Signal(); }
  bool WaitFor(uint32_t timeoutMs) override {
    plan_.WorkerWaits();
    return inner_->WaitFor(timeoutMs);
  }

 private:
  std::unique_ptr<platform::StopEvent> inner_;
  CallPlan& plan_;
};

}  // namespace

platform::Result<std::u16string> SweptPlatform::ExecutablePath() {
  return Through(
      "ExecutablePath()", CallKind::kOther, [&] { return inner_.ExecutablePath(); }, "GetModuleFileNameW");
}

platform::Result<void> SweptPlatform::ChangeCurrentDirectory(const std::u16string& directory) {
  return Through(
      Called("ChangeCurrentDirectory", Shown(directory)), CallKind::kOther,
      [&] { return inner_.ChangeCurrentDirectory(directory); }, "SetCurrentDirectoryW");
}

platform::Result<std::unique_ptr<platform::Library>> SweptPlatform::OpenLibrary(const std::u16string& path) {
  return Through(
      Called("OpenLibrary", FileName(path)), CallKind::kOther,
      [&]() -> platform::Result<std::unique_ptr<platform::Library>> {
        platform::Result<std::unique_ptr<platform::Library>> library = inner_.OpenLibrary(path);
        if (!library)
          return library;
        return std::unique_ptr<platform::Library>(
            std::make_unique<SweptLibrary>(std::move(*library), FileName(path), plan_));
      },
      "LoadLibraryExW");
}

platform::Result<std::u16string> SweptPlatform::ReadProfileString(const std::u16string& file,
                                                                  const std::u16string& section,
                                                                  const std::u16string& key,
                                                                  uint32_t capacity) {
  return Through(
      Called("ReadProfileString", Shown(key)), CallKind::kOther,
      [&] { return inner_.ReadProfileString(file, section, key, capacity); }, "GetPrivateProfileStringW");
}

platform::Result<void> SweptPlatform::WriteProfileString(const std::u16string& file,
                                                         const std::u16string& section,
                                                         const std::u16string& key,
                                                         const std::u16string& value) {
  return Through(
      Called("WriteProfileString", Shown(key)), CallKind::kRecordWrite,
      [&] { return inner_.WriteProfileString(file, section, key, value); }, "WritePrivateProfileStringW");
}

platform::Result<void> SweptPlatform::WriteProfileSection(
    const std::u16string& file,
    const std::u16string& section,
    const std::vector<platform::ProfileEntry>& entries) {
  return Through(
      Called("WriteProfileSection", Shown(section)), CallKind::kRecordWrite,
      [&] { return inner_.WriteProfileSection(file, section, entries); }, "WritePrivateProfileSectionW");
}

platform::Result<std::vector<std::u16string>> SweptPlatform::ProfileSectionNames(const std::u16string& file) {
  return Through(
      "ProfileSectionNames()", CallKind::kOther, [&] { return inner_.ProfileSectionNames(file); },
      "GetPrivateProfileSectionNamesW");
}

platform::Result<void> SweptPlatform::RemoveProfileSection(const std::u16string& file,
                                                           const std::u16string& section) {
  return Through(
      Called("RemoveProfileSection", Shown(section)), CallKind::kRecordWrite,
      [&] { return inner_.RemoveProfileSection(file, section); }, "WritePrivateProfileStringW");
}

platform::Result<std::vector<platform::ProcessEntry>> SweptPlatform::ProcessSnapshot() {
  return Through(
      "ProcessSnapshot()", CallKind::kOther, [&] { return inner_.ProcessSnapshot(); },
      "CreateToolhelp32Snapshot");
}

uint32_t SweptPlatform::ActiveConsoleSession() {
  return Through(
      "ActiveConsoleSession()", CallKind::kOther, [&] { return inner_.ActiveConsoleSession(); },
      [] { return 0xFFFFFFFFu; });
}

platform::Result<uint32_t> SweptPlatform::SessionOfProcess(uint32_t processId) {
  return Through(
      Called("SessionOfProcess", std::to_string(processId)), CallKind::kOther,
      [&] { return inner_.SessionOfProcess(processId); }, "ProcessIdToSessionId");
}

platform::Result<platform::AccountName> SweptPlatform::ProcessOwner(uint32_t processId) {
  return Through(
      Called("ProcessOwner", std::to_string(processId)), CallKind::kOther,
      [&] { return inner_.ProcessOwner(processId); }, "OpenProcess");
}

platform::Result<std::string> SweptPlatform::FromWide(const char16_t* text, platform::CodePage codePage) {
  return Through(
      Called("FromWide", Shown(text)), CallKind::kOther, [&] { return inner_.FromWide(text, codePage); },
      "WideCharToMultiByte");
}

platform::Result<std::u16string> SweptPlatform::ToWide(const char* text, platform::CodePage codePage) {
  return Through(
      Called("ToWide", Shown(text)), CallKind::kOther, [&] { return inner_.ToWide(text, codePage); },
      "MultiByteToWideChar");
}

bool SweptPlatform::EqualIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return Through(Called("EqualIgnoringCase", Shown(a) + "," + Shown(b)),
                 [&] { return inner_.EqualIgnoringCase(a, b); });
}

int64_t SweptPlatform::Now() {
  // A clock the C library cannot read shows as the failure of ToLocalTime, which is swept.
  return Through("Now()", [&] { return inner_.Now(); });
}

platform::Result<platform::LocalDateTime> SweptPlatform::ToLocalTime(int64_t moment) {
  return Through(
      Called("ToLocalTime", std::to_string(moment)), CallKind::kOther,
      [&] { return inner_.ToLocalTime(moment); }, "localtime");
}

platform::Result<int64_t> SweptPlatform::LocalMidnight(int year, int month, int day) {
  return Through(
      Called("LocalMidnight", std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day)),
      CallKind::kOther, [&] { return inner_.LocalMidnight(year, month, day); }, "mktime");
}

platform::Result<std::unique_ptr<platform::Thread>> SweptPlatform::StartThread(std::function<void()> body) {
  return Through(
      "StartThread()", CallKind::kOther,
      [&]() -> platform::Result<std::unique_ptr<platform::Thread>> {
        platform::Result<std::unique_ptr<platform::Thread>> thread =
            inner_.StartThread([this, body = std::move(body)]() mutable {
              plan_.WorkerStarted();
              body();
              body = nullptr;  // what the worker held goes before its end is reported
              plan_.WorkerEnded();
            });
        if (!thread)
          return thread;
        plan_.WorkerLaunched();
        return std::unique_ptr<platform::Thread>(std::make_unique<SweptThread>(std::move(*thread), plan_));
      },
      "CreateThread");
}

platform::Result<std::unique_ptr<platform::StopEvent>> SweptPlatform::CreateStopEvent() {
  return Through(
      "CreateStopEvent()", CallKind::kOther,
      [&]() -> platform::Result<std::unique_ptr<platform::StopEvent>> {
        platform::Result<std::unique_ptr<platform::StopEvent>> event = inner_.CreateStopEvent();
        if (!event)
          return event;
        return std::unique_ptr<platform::StopEvent>(
            std::make_unique<SweptStopEvent>(std::move(*event), plan_));
      },
      "CreateEventW");
}

void SweptPlatform::DebugOutput(const char* text) {
  Through(Called("DebugOutput", Shown(text)), [&] { inner_.DebugOutput(text); });
}

std::u16string SweptPlatform::ErrorMessage(uint32_t code) {
  return Through(
      Called("ErrorMessage", std::to_string(code)), CallKind::kOther,
      [&] { return inner_.ErrorMessage(code); }, [] { return std::u16string(); });
}

}  // namespace orvel::testing
