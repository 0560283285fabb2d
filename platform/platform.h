// The plug-in's view of the operating system.
//
// Everything the core needs from the OS comes through `Platform`, the composition of the narrow interfaces
// below (libraries, profile files, processes, text, clock, threads, diagnostics): task-level questions
// answered with the core's own types, never an OS handle or type. `platform/win32` is the product's
// implementation; `platform/native` serves the native lane (real code pages through iconv, real threads and
// clocks), and the native tests derive a fake from it that answers the Windows-only questions from tables.
//
// Every call that can fail answers a `Result`: its value, or the system function that failed with its
// error number, so that the caller can name the cause. No function of these interfaces throws.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace orvel::platform {

// Code pages as Windows numbers them; `kSystem` is the platform's ANSI code page (CP_ACP).
enum class CodePage : uint32_t {
  kSystem = 0,
  kUtf8 = 65001,
};

// A loaded library. Destroying it unloads it once; nothing taken from it may outlive it.
class Library {
 public:
  virtual ~Library() = default;
  // The address of the export `name`; a failure (GetProcAddress, 127 on Windows) when the library has none
  // of that name.
  [[nodiscard]] virtual Result<void*> FindExport(const char* name) const = 0;
};

// A started thread. Destroying it releases the handle; it neither waits for nor ends the thread.
class Thread {
 public:
  virtual ~Thread() = default;
  // Waits at most `timeoutMs` for the thread to end; true when it has ended.
  [[nodiscard]] virtual bool WaitForExit(uint32_t timeoutMs) = 0;
  // Whether the calling thread is this thread.
  [[nodiscard]] virtual bool IsCurrent() const = 0;
};

// A manual-reset event that cuts a worker's sleep short.
class StopEvent {
 public:
  virtual ~StopEvent() = default;
  virtual void Signal() = 0;
  // Sleeps up to `timeoutMs`; true when the event is (or becomes) signalled, false when the time ran out.
  [[nodiscard]] virtual bool WaitFor(uint32_t timeoutMs) = 0;
};

struct ProcessEntry {
  uint32_t processId = 0;
  std::u16string executableName;  // as the process snapshot names it, e.g. u"explorer.exe"
};

struct AccountName {
  std::u16string name;
  std::u16string domain;
};

// A key and its value, as one line "key=value" of a profile section holds them.
struct ProfileEntry {
  std::u16string key;
  std::u16string value;
  bool operator==(const ProfileEntry& other) const { return key == other.key && value == other.value; }
};

struct LocalDateTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The host process's module paths and the libraries it loads.
class Libraries {
 public:
  virtual ~Libraries() = default;

  // The full path of the host process's executable, whole whatever its length; a failure when the system
  // cannot give it whole.
  [[nodiscard]] virtual Result<std::u16string> ExecutablePath() = 0;
  // Sets the process's current directory.
  virtual Result<void> ChangeCurrentDirectory(const std::u16string& directory) = 0;
  // Loads a library by full path. Its own dependencies are searched in its folder, the host executable's
  // folder and the system folder, never in the current directory or on PATH (where the system cannot
  // search that way: in its folder first, then the system's usual places). Never null on success. A path
  // that is not fully qualified ("C:\..." or "\\server\...") is refused without a search, as a failure
  // of LoadLibraryExW with ERROR_BAD_PATHNAME (161).
  [[nodiscard]] virtual Result<std::unique_ptr<Library>> OpenLibrary(const std::u16string& path) = 0;
};

// INI profile files (GetPrivateProfileStringW / WritePrivateProfileStringW).
class Profiles {
 public:
  virtual ~Profiles() = default;

  // The value of `key` in `section`, at most `capacity` - 1 units; empty text when file, section or key is
  // missing, a file below a missing folder included (ERROR_FILE_NOT_FOUND 2 and ERROR_PATH_NOT_FOUND 3 on
  // Windows). A failure only when the system reported another error than a missing file, section or key.
  [[nodiscard]] virtual Result<std::u16string> ReadProfileString(const std::u16string& file,
                                                                 const std::u16string& section,
                                                                 const std::u16string& key,
                                                                 uint32_t capacity) = 0;
  // Writes `value` under `key`, creating file and section as needed.
  virtual Result<void> WriteProfileString(const std::u16string& file,
                                          const std::u16string& section,
                                          const std::u16string& key,
                                          const std::u16string& value) = 0;
  // Replaces every key of `section` with `entries`, in that order and in one write, creating file and
  // section as needed.
  virtual Result<void> WriteProfileSection(const std::u16string& file,
                                           const std::u16string& section,
                                           const std::vector<ProfileEntry>& entries) = 0;
  // Removes the first section named `section` with all its keys (a file may hold the same name twice);
  // a success also when there was none.
  virtual Result<void> RemoveProfileSection(const std::u16string& file, const std::u16string& section) = 0;
  // The names of the file's sections in file order, a name that stands twice listed twice; empty when the
  // file is missing or holds no section.
  [[nodiscard]] virtual Result<std::vector<std::u16string>> ProfileSectionNames(
      const std::u16string& file) = 0;
};

// Processes, the sessions they run in and the accounts that own them.
class Processes {
 public:
  virtual ~Processes() = default;

  // Every process of the system, in snapshot order; a failure when no snapshot could be taken.
  [[nodiscard]] virtual Result<std::vector<ProcessEntry>> ProcessSnapshot() = 0;
  // The session attached to the console now (0xFFFFFFFF when none is).
  [[nodiscard]] virtual uint32_t ActiveConsoleSession() = 0;
  // The session of the process; a failure when it cannot be asked.
  [[nodiscard]] virtual Result<uint32_t> SessionOfProcess(uint32_t processId) = 0;
  // The account that owns the process's token, looked up on the local system; a failure when the process
  // or its token cannot be opened with query rights, or the account cannot be looked up.
  [[nodiscard]] virtual Result<AccountName> ProcessOwner(uint32_t processId) = 0;
};

// Code pages (flags 0 in both directions: unmappable characters become the target's default character,
// invalid input is substituted by the platform's own rule) and comparison of texts.
class Text {
 public:
  virtual ~Text() = default;

  // `text` up to its first zero, converted from UTF-16; a failure when the conversion failed.
  [[nodiscard]] virtual Result<std::string> FromWide(const char16_t* text, CodePage codePage) = 0;
  // `text` up to its first zero, converted to UTF-16; a failure when the conversion failed.
  [[nodiscard]] virtual Result<std::u16string> ToWide(const char* text, CodePage codePage) = 0;
  // Locale-aware comparison that ignores case (lstrcmpiW); true when the texts compare equal.
  [[nodiscard]] virtual bool EqualIgnoringCase(const std::u16string& a, const std::u16string& b) = 0;
};

// Local time (the C library's time functions, with the process's time-zone rules).
class Clock {
 public:
  virtual ~Clock() = default;

  // Seconds since 1970-01-01 00:00:00 UTC.
  [[nodiscard]] virtual int64_t Now() = 0;
  // The local calendar time of `moment`; a failure when it cannot be worked out.
  [[nodiscard]] virtual Result<LocalDateTime> ToLocalTime(int64_t moment) = 0;
};

// Worker threads and the events that cut their sleep short.
class Threads {
 public:
  virtual ~Threads() = default;

  // Starts `body` on a new thread at once; a failure when no thread could be started. `body` must not throw.
  // On Windows the thread keeps the plug-in's module loaded until it ends, so an abandoned worker can
  // finish safely after the host unloaded the library.
  [[nodiscard]] virtual Result<std::unique_ptr<Thread>> StartThread(std::function<void()> body) = 0;
  [[nodiscard]] virtual Result<std::unique_ptr<StopEvent>> CreateStopEvent() = 0;
};

// The system debugger channel (OutputDebugStringA) and the system's messages for error numbers.
class Diagnostics {
 public:
  virtual ~Diagnostics() = default;

  // Writes `text` to the system debugger channel.
  virtual void DebugOutput(const char* text) = 0;
  // The system's message for an error number of a failure, in the system's language, without the line
  // break the system ends it with (FormatMessageW); empty text when the system has none.
  [[nodiscard]] virtual std::u16string ErrorMessage(uint32_t code) = 0;
};

// Everything the core needs from the OS, as one object: the composition of the narrow interfaces above.
// Code that needs one kind of call only can take that interface; a call is declared in exactly one of them.
class Platform : public Libraries,
                 public Profiles,
                 public Processes,
                 public Text,
                 public Clock,
                 public Threads,
                 public Diagnostics {
 public:
  ~Platform() override = default;
};

// The platform of this process: the Windows implementation in orvel.dll, the native one elsewhere.
[[nodiscard]] Platform& SystemPlatform();

}  // namespace orvel::platform
