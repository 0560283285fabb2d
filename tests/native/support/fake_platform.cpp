#include "tests/native/support/fake_platform.h"

#include <algorithm>

#include "platform/path_rules.h"

namespace orvel::testing {

// Keeps a reference to its platform and writes to it even while being destroyed, so the platform
// must outlive every library it opened. The table is a copy taken at opening: later changes to the
// platform's libraries do not reach a library that is already open.
class FakeLibrary final : public platform::Library {
 public:
  FakeLibrary(FakePlatform& owner, std::u16string path, FakePlatform::LibraryTable table)
      : owner_(owner), path_(std::move(path)), table_(std::move(table)) {}
  ~FakeLibrary() override {
    auto lock = owner_.Lock();
    // Counted when the handle is destroyed, so unloadCounts equals loadCounts for a path once
    // every handle opened on it is gone.
    ++owner_.unloadCounts[path_];
  }
  platform::Result<void*> FindExport(const char* name) const override {
    ++owner_.calls;
    auto lock = owner_.Lock();
    const auto found = table_.exports.find(name);
    if (found == table_.exports.end())
      return owner_.FailureOf("GetProcAddress", 127);
    // Reached only for an export that exists. For a missing one FailureOf above has already
    // applied the script, with 127 as the fallback.
    if (const std::optional<platform::Failure> scripted = owner_.ScriptedFailure("GetProcAddress"))
      return *scripted;
    return found->second;
  }

 private:
  FakePlatform& owner_;
  std::u16string path_;
  FakePlatform::LibraryTable table_;
};

namespace {

// With onWait set, a wait takes no real time of its own: the function decides whether the wait
// ends as signalled.
class FakeStopEvent final : public platform::StopEvent {
 public:
  FakeStopEvent(std::unique_ptr<platform::StopEvent> real, std::function<bool(uint32_t)> onWait)
      : real_(std::move(real)), onWait_(std::move(onWait)) {}
  void Signal() override { real_->Signal(); }
  bool WaitFor(uint32_t timeoutMs) override {
    // When the function says no, the real event is still polled with a timeout of 0, so a Signal
    // that came meanwhile is not missed.
    if (onWait_)
      return onWait_(timeoutMs) || real_->WaitFor(0);
    return real_->WaitFor(timeoutMs);
  }

 private:
  std::unique_ptr<platform::StopEvent> real_;
  std::function<bool(uint32_t)> onWait_;
};

// "C:\Agent\x.ini" gives "C:\Agent", and a path without a backslash gives an empty string. Entries
// in missingDirectories have to be spelled this way, with no backslash at the end.
std::u16string Directory(const std::u16string& path) {
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

}  // namespace

FakePlatform::FakePlatform()
    : NativePlatform(1252),
      errorMessages{{2, u"The system cannot find the file specified."},
                    {3, u"The system cannot find the path specified."},
                    {5, u"Access is denied."},
                    {87, u"The parameter is incorrect."},
                    {126, u"The specified module could not be found."},
                    {127, u"The specified procedure could not be found."},
                    {193, u"%1 is not a valid Win32 application."}} {}

// The caller holds the lock. An entry is not used up by a failure: the function goes on failing
// until the test removes it.
std::optional<platform::Failure> FakePlatform::ScriptedFailure(const char* function) const {
  const auto found = failingCalls.find(function);
  if (found == failingCalls.end())
    return std::nullopt;
  return platform::Failure{function, found->second};
}

platform::Failure FakePlatform::FailureOf(const char* function, uint32_t code) const {
  // With a script of 5 for "LoadLibraryExW", a library that is not in the table fails with 5
  // instead of 126.
  return ScriptedFailure(function).value_or(platform::Failure{function, code});
}

std::optional<platform::Failure> FakePlatform::WriteFailure(const std::u16string& file,
                                                            const char* function) const {
  if (DirectoryMissing(file))
    return FailureOf(function, 3);
  if (readOnlyFiles.count(file) != 0)
    return FailureOf(function, 5);
  return ScriptedFailure(function);
}

bool FakePlatform::DirectoryMissing(const std::u16string& file) const {
  return missingDirectories.count(Directory(file)) != 0;
}

std::optional<std::u16string> FakePlatform::ProfileValue(const std::u16string& file,
                                                         const std::u16string& section,
                                                         const std::u16string& key) {
  auto lock = Lock();
  const auto f = profiles.find(file);
  if (f == profiles.end())
    return std::nullopt;
  return platform::native::StoredProfileValue(f->second, section, key);
}

platform::Result<std::u16string> FakePlatform::ExecutablePath() {
  ++calls;
  auto lock = Lock();
  if (const std::optional<platform::Failure> scripted = ScriptedFailure("GetModuleFileNameW"))
    return *scripted;
  return executablePath;
}

platform::Result<void> FakePlatform::ChangeCurrentDirectory(const std::u16string& directory) {
  ++calls;
  auto lock = Lock();
  // Recorded before the script is asked, so attempts that fail show up in the list too.
  currentDirectories.push_back(directory);
  if (const std::optional<platform::Failure> scripted = ScriptedFailure("SetCurrentDirectoryW"))
    return *scripted;
  return {};
}

platform::Result<std::unique_ptr<platform::Library>> FakePlatform::OpenLibrary(const std::u16string& path) {
  ++calls;
  auto lock = Lock();
  if (!platform::IsFullyQualifiedPath(path))
    return FailureOf("LoadLibraryExW", 161);
  const auto found = libraries.find(path);
  if (found == libraries.end())
    return FailureOf("LoadLibraryExW", 126);
  if (found->second.loadError != 0)
    return FailureOf("LoadLibraryExW", found->second.loadError);
  if (const std::optional<platform::Failure> scripted = ScriptedFailure("LoadLibraryExW"))
    return *scripted;
  ++loadCounts[path];
  return std::unique_ptr<platform::Library>(std::make_unique<FakeLibrary>(*this, path, found->second));
}

platform::Result<std::u16string> FakePlatform::ReadProfileString(const std::u16string& file,
                                                                 const std::u16string& section,
                                                                 const std::u16string& key,
                                                                 uint32_t capacity) {
  ++calls;
  auto lock = Lock();
  // As on Windows, a missing file or folder (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND) is no failure of
  // a read: the value is missing.
  if (const std::optional<platform::Failure> scripted = ScriptedFailure("GetPrivateProfileStringW")) {
    if (scripted->code == 2 || scripted->code == 3)
      return std::u16string();
    return *scripted;
  }
  const auto f = profiles.find(file);
  if (f == profiles.end() || DirectoryMissing(file))
    return std::u16string();
  return platform::native::ReadProfileValue(f->second, section, key, capacity);
}

platform::Result<void> FakePlatform::WriteProfileString(const std::u16string& file,
                                                        const std::u16string& section,
                                                        const std::u16string& key,
                                                        const std::u16string& value) {
  ++calls;
  auto lock = Lock();
  if (const std::optional<platform::Failure> failure = WriteFailure(file, "WritePrivateProfileStringW"))
    return *failure;
  platform::native::WriteProfileValue(profiles[file], section, key, value);
  return {};
}

platform::Result<void> FakePlatform::WriteProfileSection(const std::u16string& file,
                                                         const std::u16string& section,
                                                         const std::vector<platform::ProfileEntry>& entries) {
  ++calls;
  auto lock = Lock();
  if (const std::optional<platform::Failure> failure = WriteFailure(file, "WritePrivateProfileSectionW"))
    return *failure;
  platform::native::ReplaceProfileSection(profiles[file], section, entries);
  return {};
}

platform::Result<void> FakePlatform::RemoveProfileSection(const std::u16string& file,
                                                          const std::u16string& section) {
  ++calls;
  auto lock = Lock();
  if (const std::optional<platform::Failure> failure = WriteFailure(file, "WritePrivateProfileStringW"))
    return *failure;
  const auto f = profiles.find(file);
  if (f != profiles.end())
    platform::native::RemoveFirstProfileSection(f->second, section);
  return {};
}

platform::Result<std::vector<std::u16string>> FakePlatform::ProfileSectionNames(const std::u16string& file) {
  ++calls;
  auto lock = Lock();
  if (const std::optional<platform::Failure> scripted = ScriptedFailure("GetPrivateProfileSectionNamesW"))
    return *scripted;
  const auto f = profiles.find(file);
  if (f == profiles.end() || DirectoryMissing(file))
    return std::vector<std::u16string>();
  return platform::native::ProfileSectionNamesOf(f->second);
}

platform::Result<std::vector<platform::ProcessEntry>> FakePlatform::ProcessSnapshot() {
  ++calls;
  auto lock = Lock();
  // Unset means the snapshot itself fails, with 5 by default; an empty list is a snapshot that
  // succeeds and finds no process.
  if (!processes)
    return FailureOf("CreateToolhelp32Snapshot", 5);
  if (const std::optional<platform::Failure> scripted = ScriptedFailure("CreateToolhelp32Snapshot"))
    return *scripted;
  return *processes;
}

uint32_t FakePlatform::ActiveConsoleSession() {
  ++calls;
  auto lock = Lock();
  return consoleSession;
}

platform::Result<uint32_t> FakePlatform::SessionOfProcess(uint32_t processId) {
  ++calls;
  auto lock = Lock();
  // Sessions, owners and the snapshot are separate tables. A process listed in the snapshot still
  // fails here with 87 until the test gives it a session as well.
  const auto found = processSessions.find(processId);
  if (found == processSessions.end())
    return FailureOf("ProcessIdToSessionId", 87);
  if (const std::optional<platform::Failure> scripted = ScriptedFailure("ProcessIdToSessionId"))
    return *scripted;
  return found->second;
}

platform::Result<platform::AccountName> FakePlatform::ProcessOwner(uint32_t processId) {
  ++calls;
  auto lock = Lock();
  const auto found = processOwners.find(processId);
  // The same holds for owners: without an entry the call fails as "OpenProcess", which is also the
  // name to script.
  if (found == processOwners.end())
    return FailureOf("OpenProcess", 87);
  if (const std::optional<platform::Failure> scripted = ScriptedFailure("OpenProcess"))
    return *scripted;
  return found->second;
}

// Does not add to calls, and neither do CreateStopEvent and ErrorMessage, so a test that compares
// the count is not disturbed by them.
int64_t FakePlatform::Now() {
  auto lock = Lock();
  return fixedNow ? *fixedNow : NativePlatform::Now();
}

platform::Result<std::unique_ptr<platform::StopEvent>> FakePlatform::CreateStopEvent() {
  auto lock = Lock();
  if (const std::optional<platform::Failure> scripted = ScriptedFailure("CreateEventW"))
    return *scripted;
  // The event receives a copy of onStopWait, so the function has to be set before the event is
  // created; setting it later affects only new events.
  return std::unique_ptr<platform::StopEvent>(
      std::make_unique<FakeStopEvent>(*NativePlatform::CreateStopEvent(), onStopWait));
}

void FakePlatform::DebugOutput(const char* text) {
  ++calls;
  auto lock = Lock();
  debugOutput.emplace_back(text);
}

// A code without an entry gives an empty text. Texts come back as stored, so the "%1" in the one
// for 193 is not filled in.
std::u16string FakePlatform::ErrorMessage(uint32_t code) {
  auto lock = Lock();
  const auto found = errorMessages.find(code);
  return found == errorMessages.end() ? std::u16string() : found->second;
}

// One instance for the whole process, built at the first call. What a test sets on it stays for
// later tests in the same process unless it is put back.
FakePlatform& SystemFake() {
  static FakePlatform fake;
  return fake;
}

}  // namespace orvel::testing
