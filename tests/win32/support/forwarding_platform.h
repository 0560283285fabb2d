// A platform that passes every call on to another (the system's, in the Windows tests), for tests that
// change one answer of the real platform or count its calls: derive and override what differs.
#pragma once

#include "platform/platform.h"

namespace orvel::testing {

// Holds one inner platform and answers each call by making the same call on it with the same
// arguments, returning its result unchanged, failures included. It adds no caching, locking or
// state of its own. A derived class overrides the calls it wants to count or change and can reach
// the inner answer through the base method. Calls the inner platform makes on itself do not come
// back through this object, so an override affects just the callers that were given the wrapper.
class ForwardingPlatform : public platform::Platform {
 public:
  // The inner platform is borrowed, not owned: it must outlive this object.
  explicit ForwardingPlatform(platform::Platform& inner) : inner_(inner) {}

  platform::Result<std::u16string> ExecutablePath() override { return inner_.ExecutablePath(); }
  platform::Result<void> ChangeCurrentDirectory(const std::u16string& directory) override {
    return inner_.ChangeCurrentDirectory(directory);
  }
  // Ownership of the library goes straight to the caller. To watch calls on the library itself, an
  // override has to wrap the returned object.
  platform::Result<std::unique_ptr<platform::Library>> OpenLibrary(const std::u16string& path) override {
    return inner_.OpenLibrary(path);
  }
  platform::Result<std::u16string> ReadProfileString(const std::u16string& file,
                                                     const std::u16string& section,
                                                     const std::u16string& key,
                                                     uint32_t capacity) override {
    return inner_.ReadProfileString(file, section, key, capacity);
  }
  platform::Result<void> WriteProfileString(const std::u16string& file,
                                            const std::u16string& section,
                                            const std::u16string& key,
                                            const std::u16string& value) override {
    return inner_.WriteProfileString(file, section, key, value);
  }
  platform::Result<void> WriteProfileSection(const std::u16string& file,
                                             const std::u16string& section,
                                             const std::vector<platform::ProfileEntry>& entries) override {
    return inner_.WriteProfileSection(file, section, entries);
  }
  platform::Result<void> RemoveProfileSection(const std::u16string& file,
                                              const std::u16string& section) override {
    return inner_.RemoveProfileSection(file, section);
  }
  platform::Result<std::vector<std::u16string>> ProfileSectionNames(const std::u16string& file) override {
    return inner_.ProfileSectionNames(file);
  }
  platform::Result<std::vector<platform::ProcessEntry>> ProcessSnapshot() override {
    return inner_.ProcessSnapshot();
  }
  uint32_t ActiveConsoleSession() override { return inner_.ActiveConsoleSession(); }
  platform::Result<uint32_t> SessionOfProcess(uint32_t processId) override {
    return inner_.SessionOfProcess(processId);
  }
  platform::Result<platform::AccountName> ProcessOwner(uint32_t processId) override {
    return inner_.ProcessOwner(processId);
  }
  // The conversions in text/ come through here and ToWide, told apart by codePage: SystemToUtf8,
  // for instance, calls ToWide with kSystem and then FromWide with kUtf8.
  platform::Result<std::string> FromWide(const char16_t* text, platform::CodePage codePage) override {
    return inner_.FromWide(text, codePage);
  }
  platform::Result<std::u16string> ToWide(const char* text, platform::CodePage codePage) override {
    return inner_.ToWide(text, codePage);
  }
  bool EqualIgnoringCase(const std::u16string& a, const std::u16string& b) override {
    return inner_.EqualIgnoringCase(a, b);
  }
  int64_t Now() override { return inner_.Now(); }
  platform::Result<platform::LocalDateTime> ToLocalTime(int64_t moment) override {
    return inner_.ToLocalTime(moment);
  }
  platform::Result<int64_t> LocalMidnight(int year, int month, int day) override {
    return inner_.LocalMidnight(year, month, day);
  }
  // The body is moved on, not copied, so it must not be used after this call. An override that
  // wants to act inside the new thread has to wrap the body before passing it on.
  platform::Result<std::unique_ptr<platform::Thread>> StartThread(std::function<void()> body) override {
    return inner_.StartThread(std::move(body));
  }
  platform::Result<std::unique_ptr<platform::StopEvent>> CreateStopEvent() override {
    return inner_.CreateStopEvent();
  }
  void DebugOutput(const char* text) override { inner_.DebugOutput(text); }
  std::u16string ErrorMessage(uint32_t code) override { return inner_.ErrorMessage(code); }

 private:
  // A reference, so the wrapper cannot be pointed at another platform later.
  platform::Platform& inner_;
};

}  // namespace orvel::testing
