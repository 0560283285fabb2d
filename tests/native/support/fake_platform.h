// A platform for native tests: the Windows-only facts come from tables the test fills; code pages,
// threads and the C library's clock are the native platform's real ones, with the clock and the stop
// event's waits open to the test. Every call of a Windows-only fact is counted in `calls`, so a test can
// show that something made no further call. A failing call names the Windows function it stands for and the
// error number Windows would give (a missing library 126, a missing export 127, a file below a missing
// folder 3), or the number the test scripts for that function in `failingCalls`.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform/native/native_platform.h"
#include "platform/native/profile_model.h"

namespace orvel::testing {

class FakePlatform : public platform::native::NativePlatform {
 public:
  struct LibraryTable {
    std::map<std::string, void*> exports;
    // Non-zero: the file is there but does not load, with this error (193: it is no library).
    uint32_t loadError = 0;
  };
  // An INI file: sections in file order, keys in order of writing, read and written by the profile
  // functions' rules (platform/native/profile_model.h).
  using Section = platform::native::ProfileSection;
  using ProfileFile = platform::native::ProfileFile;

  FakePlatform();

  // Tables the test fills (guard with `Lock()` while a worker may read them).
  std::u16string executablePath = u"C:\\Agent\\agent.exe";
  std::map<std::u16string, LibraryTable> libraries;  // by full path
  std::set<std::u16string> missingDirectories;       // profile files below these cannot be read or written
  std::map<std::u16string, ProfileFile> profiles;    // by full path
  std::set<std::u16string> readOnlyFiles;            // profile files that read but cannot be written
  std::optional<std::vector<platform::ProcessEntry>> processes = std::vector<platform::ProcessEntry>{};
  uint32_t consoleSession = 1;
  std::map<uint32_t, uint32_t> processSessions;
  std::map<uint32_t, platform::AccountName> processOwners;
  std::optional<int64_t> fixedNow;  // the C library's clock when empty
  // Called with the timeout of every stop-event wait; answers whether the event counts as signalled.
  // Without it, waits are real.
  std::function<bool(uint32_t timeoutMs)> onStopWait;
  // Every call of the Windows function named here fails with the given error number, e.g.
  // {"WritePrivateProfileStringW", 5}; a read given 2 or 3 (a missing file or folder) finds no value
  // instead, as the Windows platform's read does.
  std::map<std::string, uint32_t> failingCalls;
  // The system's messages by error number (English ones for 2, 3, 5, 87, 126, 127 and 193 to begin with).
  std::map<uint32_t, std::u16string> errorMessages;

  // What the code did.
  std::vector<std::u16string> currentDirectories;
  std::map<std::u16string, int> loadCounts;    // LoadLibrary calls that succeeded, by path
  std::map<std::u16string, int> unloadCounts;  // libraries destroyed, by path
  std::vector<std::string> debugOutput;
  std::atomic<int> calls{0};

  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

  // The text of `key` in `section` of `file` as it is stored, or empty when absent. ReadProfileString gives
  // it as Windows reads it: blanks around it trimmed, one pair of quotation marks around it taken away.
  std::optional<std::u16string> ProfileValue(const std::u16string& file,
                                             const std::u16string& section,
                                             const std::u16string& key);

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

  int64_t Now() override;
  platform::Result<std::unique_ptr<platform::StopEvent>> CreateStopEvent() override;
  void DebugOutput(const char* text) override;
  std::u16string ErrorMessage(uint32_t code) override;

 private:
  friend class FakeLibrary;
  bool DirectoryMissing(const std::u16string& file) const;
  // The failure `function` gives: the scripted one, else `code`. Call with the lock held.
  platform::Failure FailureOf(const char* function, uint32_t code) const;
  // The scripted failure of `function`, if the test scripted one. Call with the lock held.
  std::optional<platform::Failure> ScriptedFailure(const char* function) const;
  // The failure a write of `file` through `function` meets: ERROR_PATH_NOT_FOUND below a missing folder,
  // ERROR_ACCESS_DENIED for a read-only file (or the scripted number for either), else the scripted
  // failure. Call with the lock held.
  std::optional<platform::Failure> WriteFailure(const std::u16string& file, const char* function) const;

  std::mutex mutex_;
};

// The process-wide fake that `platform::SystemPlatform()` answers in native tests.
FakePlatform& SystemFake();

}  // namespace orvel::testing
