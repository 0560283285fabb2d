// A platform for native tests: the Windows-only facts come from tables the test fills; code pages,
// threads and the C library's clock are the native platform's real ones, with the clock and the stop
// event's waits open to the test. Every call of a Windows-only fact is counted in `calls`, so a test can
// show that something made no further call.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform/native/native_platform.h"

namespace orvel::testing {

class FakePlatform : public platform::native::NativePlatform {
 public:
  struct LibraryTable {
    std::map<std::string, void*> exports;
  };
  // An INI file: sections in order of creation, keys in order of writing.
  using Section = std::vector<std::pair<std::u16string, std::u16string>>;
  using ProfileFile = std::vector<std::pair<std::u16string, Section>>;

  FakePlatform();

  // Tables the test fills (guard with `Lock()` while a worker may read them).
  std::u16string executablePath = u"C:\\Agent\\agent.exe";
  std::map<std::u16string, LibraryTable> libraries;  // by full path
  std::set<std::u16string> missingDirectories;       // profile files below these cannot be read or written
  std::map<std::u16string, ProfileFile> profiles;    // by full path
  std::optional<std::vector<platform::ProcessEntry>> processes = std::vector<platform::ProcessEntry>{};
  uint32_t consoleSession = 1;
  std::map<uint32_t, uint32_t> processSessions;
  std::map<uint32_t, platform::AccountName> processOwners;
  std::optional<int64_t> fixedNow;  // the C library's clock when empty
  // Called with the timeout of every stop-event wait; answers whether the event counts as signalled.
  // Without it, waits are real.
  std::function<bool(uint32_t timeoutMs)> onStopWait;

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

  std::u16string ExecutablePath() override;
  void ChangeCurrentDirectory(const std::u16string& directory) override;
  std::unique_ptr<platform::Library> OpenLibrary(const std::u16string& path) override;

  std::u16string ReadProfileString(const std::u16string& file,
                                   const std::u16string& section,
                                   const std::u16string& key,
                                   uint32_t capacity) override;
  bool WriteProfileString(const std::u16string& file,
                          const std::u16string& section,
                          const std::u16string& key,
                          const std::u16string& value) override;
  bool WriteProfileSection(const std::u16string& file,
                           const std::u16string& section,
                           const std::vector<platform::ProfileEntry>& entries) override;
  bool RemoveProfileSection(const std::u16string& file, const std::u16string& section) override;
  std::optional<std::vector<std::u16string>> ProfileSectionNames(const std::u16string& file) override;

  std::optional<std::vector<platform::ProcessEntry>> ProcessSnapshot() override;
  uint32_t ActiveConsoleSession() override;
  std::optional<uint32_t> SessionOfProcess(uint32_t processId) override;
  std::optional<platform::AccountName> ProcessOwner(uint32_t processId) override;

  int64_t Now() override;
  std::unique_ptr<platform::StopEvent> CreateStopEvent() override;
  void DebugOutput(const char* text) override;

 private:
  friend class FakeLibrary;
  bool DirectoryMissing(const std::u16string& file) const;

  std::mutex mutex_;
};

// The process-wide fake that `platform::SystemPlatform()` answers in native tests.
FakePlatform& SystemFake();

}  // namespace orvel::testing
