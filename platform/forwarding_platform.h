// A platform that passes every call on to another one and shows each call to a hook first, so a decorator
// (a worker's guard, the fault sweep's call plan, a test that changes one answer) is a few hooks over this
// one list of calls. Every call is listed here once, with its name, what tells its calls apart, and what it
// answers when a hook refuses it: the failure of the system function it stands for, a fixed value, or, for
// a call the interface gives no failure, a fixed harmless answer (false, 0, nothing).
//
// A new platform call is added here once; every decorator then passes it through its hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/platform.h"

namespace orvel::platform {

// What tells one call apart from another of the same function: a text, bytes up to their zero, a number.
using CallArgument = std::variant<std::u16string_view, const char*, int64_t>;

// How a refused call answers.
enum class Refusal {
  kFailure,  // the failure the hook gives for `failingFunction`
  kValue,    // a fixed value the call's own answer already means "none" with (no session, no message)
  kNone,     // the interface gives the call no failure; a refused one answers false, 0 or nothing
};

struct PlatformCall {
  const char* name;  // the interface's function, e.g. "ReadProfileString"
  std::initializer_list<CallArgument> arguments;
  Refusal refusal;
  const char* failingFunction;  // the system function whose failure the call answers
  bool writesProfile;           // it changes a profile file
};

class ForwardingPlatform : public Platform {
 public:
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

  Result<std::u16string> ExecutablePath() override {
    return Through({"ExecutablePath", {}, Refusal::kFailure, "GetModuleFileNameW", false},
                   [&] { return inner_.ExecutablePath(); });
  }
  Result<void> ChangeCurrentDirectory(const std::u16string& directory) override {
    return Through({"ChangeCurrentDirectory", {directory}, Refusal::kFailure, "SetCurrentDirectoryW", false},
                   [&] { return inner_.ChangeCurrentDirectory(directory); });
  }
  Result<std::unique_ptr<Library>> OpenLibrary(const std::u16string& path) override {
    return Through({"OpenLibrary", {FileName(path)}, Refusal::kFailure, "LoadLibraryExW", false},
                   [&]() -> Result<std::unique_ptr<Library>> {
                     Result<std::unique_ptr<Library>> library = inner_.OpenLibrary(path);
                     if (!library)
                       return library;
                     return Handed(std::move(*library), FileName(path));
                   });
  }
  Result<std::u16string> ReadProfileString(const std::u16string& file,
                                           const std::u16string& section,
                                           const std::u16string& key,
                                           uint32_t capacity) override {
    return Through({"ReadProfileString", {key}, Refusal::kFailure, "GetPrivateProfileStringW", false},
                   [&] { return inner_.ReadProfileString(file, section, key, capacity); });
  }
  Result<void> WriteProfileString(const std::u16string& file,
                                  const std::u16string& section,
                                  const std::u16string& key,
                                  const std::u16string& value) override {
    return Through({"WriteProfileString", {key}, Refusal::kFailure, "WritePrivateProfileStringW", true},
                   [&] { return inner_.WriteProfileString(file, section, key, value); });
  }
  Result<void> WriteProfileSection(const std::u16string& file,
                                   const std::u16string& section,
                                   const std::vector<ProfileEntry>& entries) override {
    return Through({"WriteProfileSection", {section}, Refusal::kFailure, "WritePrivateProfileSectionW", true},
                   [&] { return inner_.WriteProfileSection(file, section, entries); });
  }
  Result<void> RemoveProfileSection(const std::u16string& file, const std::u16string& section) override {
    return Through({"RemoveProfileSection", {section}, Refusal::kFailure, "WritePrivateProfileStringW", true},
                   [&] { return inner_.RemoveProfileSection(file, section); });
  }
  Result<std::vector<std::u16string>> ProfileSectionNames(const std::u16string& file) override {
    return Through({"ProfileSectionNames", {}, Refusal::kFailure, "GetPrivateProfileSectionNamesW", false},
                   [&] { return inner_.ProfileSectionNames(file); });
  }
  Result<std::vector<ProcessEntry>> ProcessSnapshot() override {
    return Through({"ProcessSnapshot", {}, Refusal::kFailure, "CreateToolhelp32Snapshot", false},
                   [&] { return inner_.ProcessSnapshot(); });
  }
  uint32_t ActiveConsoleSession() override {
    return Answered(
        {"ActiveConsoleSession", {}, Refusal::kValue, "WTSGetActiveConsoleSessionId", false},
        [&] { return inner_.ActiveConsoleSession(); }, 0xFFFFFFFFu);
  }
  Result<uint32_t> SessionOfProcess(uint32_t processId) override {
    return Through(
        {"SessionOfProcess", {int64_t{processId}}, Refusal::kFailure, "ProcessIdToSessionId", false},
        [&] { return inner_.SessionOfProcess(processId); });
  }
  Result<AccountName> ProcessOwner(uint32_t processId) override {
    return Through({"ProcessOwner", {int64_t{processId}}, Refusal::kFailure, "OpenProcess", false},
                   [&] { return inner_.ProcessOwner(processId); });
  }
  Result<std::string> FromWide(const char16_t* text, CodePage codePage) override {
    return Through({"FromWide", {std::u16string_view(text)}, Refusal::kFailure, "WideCharToMultiByte", false},
                   [&] { return inner_.FromWide(text, codePage); });
  }
  Result<std::u16string> ToWide(const char* text, CodePage codePage) override {
    return Through({"ToWide", {text}, Refusal::kFailure, "MultiByteToWideChar", false},
                   [&] { return inner_.ToWide(text, codePage); });
  }
  bool EqualIgnoringCase(const std::u16string& a, const std::u16string& b) override {
    return Answered(
        {"EqualIgnoringCase", {a, b}, Refusal::kNone, "lstrcmpiW", false},
        [&] { return inner_.EqualIgnoringCase(a, b); }, false);
  }
  int64_t Now() override {
    return Answered(
        {"Now", {}, Refusal::kNone, "time", false}, [&] { return inner_.Now(); }, int64_t{0});
  }
  Result<LocalDateTime> ToLocalTime(int64_t moment) override {
    return Through({"ToLocalTime", {moment}, Refusal::kFailure, "localtime", false},
                   [&] { return inner_.ToLocalTime(moment); });
  }
  Result<std::unique_ptr<Thread>> StartThread(std::function<void()> body) override {
    return Through({"StartThread", {}, Refusal::kFailure, "CreateThread", false},
                   [&]() -> Result<std::unique_ptr<Thread>> {
                     Result<std::unique_ptr<Thread>> thread = inner_.StartThread(ThreadBody(std::move(body)));
                     if (!thread)
                       return thread;
                     return Handed(std::move(*thread));
                   });
  }
  Result<std::unique_ptr<StopEvent>> CreateStopEvent() override {
    return Through({"CreateStopEvent", {}, Refusal::kFailure, "CreateEventW", false},
                   [&]() -> Result<std::unique_ptr<StopEvent>> {
                     Result<std::unique_ptr<StopEvent>> event = inner_.CreateStopEvent();
                     if (!event)
                       return event;
                     return Handed(std::move(*event));
                   });
  }
  void DebugOutput(const char* text) override {
    Through({"DebugOutput", {text}, Refusal::kNone, "OutputDebugStringA", false},
            [&] { inner_.DebugOutput(text); });
  }
  std::u16string ErrorMessage(uint32_t code) override {
    return Answered(
        {"ErrorMessage", {int64_t{code}}, Refusal::kValue, "FormatMessageW", false},
        [&] { return inner_.ErrorMessage(code); }, std::u16string());
  }

 protected:
  struct Admission {
    bool refused = false;
    size_t ticket = 0;  // the hook's own mark for the call, given back to `Leave`
  };
  // Asked as each call begins: whether it is refused.
  virtual Admission Enter(const PlatformCall&) { return {}; }
  // After a call that went on has done its work, before it returns.
  virtual void Leave(const PlatformCall&, size_t /*ticket*/) {}
  // What a refused call of `Refusal::kFailure` answers.
  virtual Failure Refused(const PlatformCall& call) { return Failure{call.failingFunction, 0}; }
  // What the inner platform handed out, before the caller gets it: a hook may wrap it.
  virtual std::unique_ptr<Library> Handed(std::unique_ptr<Library> library,
                                          std::u16string_view /*fileName*/) {
    return library;
  }
  virtual std::unique_ptr<Thread> Handed(std::unique_ptr<Thread> thread) { return thread; }
  virtual std::unique_ptr<StopEvent> Handed(std::unique_ptr<StopEvent> event) { return event; }
  // The body a started thread runs.
  virtual std::function<void()> ThreadBody(std::function<void()> body) { return body; }

 private:
  // The file name of a path, which tells the program's libraries apart.
  static std::u16string_view FileName(std::u16string_view path) {
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  }

  // A call that answers a `Result` (or nothing): a refused one answers the hook's failure.
  template <typename Forward>
  auto Through(const PlatformCall& call, Forward forward) -> decltype(forward()) {
    if constexpr (std::is_void_v<decltype(forward())>) {
      const Admission admission = Enter(call);
      if (admission.refused)
        return;
      forward();
      Leave(call, admission.ticket);
    } else {
      return Decide(call, forward, [&]() -> decltype(forward()) { return Refused(call); });
    }
  }
  // A call that answers a plain value: a refused one answers `refused`.
  template <typename Forward, typename Value>
  auto Answered(const PlatformCall& call, Forward forward, Value refused) -> decltype(forward()) {
    return Decide(call, forward, [&]() -> decltype(forward()) { return refused; });
  }
  template <typename Forward, typename AnswerRefused>
  auto Decide(const PlatformCall& call, Forward forward, AnswerRefused answerRefused) -> decltype(forward()) {
    const Admission admission = Enter(call);
    if (admission.refused)
      return answerRefused();
    auto result = forward();
    Leave(call, admission.ticket);
    return result;
  }

  Platform& inner_;
};

}  // namespace orvel::platform
