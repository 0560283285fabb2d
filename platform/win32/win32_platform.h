// The product's platform: Windows' own kernel32 and advapi32.
#pragma once

#include "platform/platform.h"

namespace orvel::platform::win32 {

// How LoadLibraryExW searches a library's own dependencies.
enum class LibrarySearch {
  // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32:
  // the library's folder, the executable's folder and System32, nothing else.
  kBesideAndSystem,
  // LOAD_WITH_ALTERED_SEARCH_PATH, for a system that does not know those flags: the library's folder first,
  // then the system's usual places (the current directory and PATH among them, the executable's folder not).
  kAlteredSearchPath,
};

// The search this system offers: kBesideAndSystem where kernel32 exports AddDllDirectory (Windows 8 and
// later, Windows 7 with its loader update), kAlteredSearchPath elsewhere.
[[nodiscard]] LibrarySearch SystemLibrarySearch();

class Win32Platform final : public Platform {
 public:
  // The search is chosen once, for every library this platform loads.
  explicit Win32Platform(LibrarySearch search = SystemLibrarySearch()) : search_(search) {}

  Result<std::u16string> ExecutablePath() override;
  Result<void> ChangeCurrentDirectory(const std::u16string& directory) override;
  // Destroying the returned library drops its module reference, so addresses got from FindExport
  // must not be used after that.
  Result<std::unique_ptr<Library>> OpenLibrary(const std::u16string& path) override;

  // The capacity counts the terminator, so 260 gives at most 259 units and cuts the rest; 0 gives
  // empty text. A missing file, section or key reads as empty text, not as a failure.
  Result<std::u16string> ReadProfileString(const std::u16string& file,
                                           const std::u16string& section,
                                           const std::u16string& key,
                                           uint32_t capacity) override;
  Result<void> WriteProfileString(const std::u16string& file,
                                  const std::u16string& section,
                                  const std::u16string& key,
                                  const std::u16string& value) override;
  Result<void> WriteProfileSection(const std::u16string& file,
                                   const std::u16string& section,
                                   const std::vector<ProfileEntry>& entries) override;
  Result<void> RemoveProfileSection(const std::u16string& file, const std::u16string& section) override;
  // The first buffer has 1024 units, so an answer of 1022 means a cut list and a retry with 2048.
  Result<std::vector<std::u16string>> ProfileSectionNames(const std::u16string& file) override;

  Result<std::vector<ProcessEntry>> ProcessSnapshot() override;
  uint32_t ActiveConsoleSession() override;
  Result<uint32_t> SessionOfProcess(uint32_t processId) override;
  Result<AccountName> ProcessOwner(uint32_t processId) override;

  Result<std::string> FromWide(const char16_t* text, CodePage codePage) override;
  Result<std::u16string> ToWide(const char* text, CodePage codePage) override;
  bool EqualIgnoringCase(const std::u16string& a, const std::u16string& b) override;

  int64_t Now() override;
  Result<LocalDateTime> ToLocalTime(int64_t moment) override;

  // Destroying the returned thread only closes its handle; the body runs on and is destroyed on
  // the new thread.
  Result<std::unique_ptr<Thread>> StartThread(std::function<void()> body) override;
  // The event is manual-reset: once signalled it stays so, and later waits return at once.
  Result<std::unique_ptr<StopEvent>> CreateStopEvent() override;

  void DebugOutput(const char* text) override;
  std::u16string ErrorMessage(uint32_t code) override;

 private:
  LibrarySearch search_;
};

// UTF-16 text as Windows' wide-character APIs take it (both are 16-bit units on Windows).
inline const wchar_t* Wide(const std::u16string& text) {
  // The pointer is valid only while the string lives unchanged; nothing is copied.
  return reinterpret_cast<const wchar_t*>(text.c_str());
}
inline const wchar_t* Wide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}
inline wchar_t* Wide(char16_t* buffer) {
  return reinterpret_cast<wchar_t*>(buffer);
}
// Copies exactly the given number of units, zeros included, so the text needs no terminator.
inline std::u16string FromWideBuffer(const wchar_t* text, size_t length) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

}  // namespace orvel::platform::win32
