// Who uses the machine: the employee number that the agent's user-lookup library reports, or the account
// name of the user who owns the desktop shell in the console session. Both answer system text (the
// platform's ANSI code page). Called by the re-registration cycle on worker threads; nothing here throws.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/host_bus.h"
#include "host/host_types.h"
#include "platform/platform.h"

namespace orvel::reregist {

// The user-lookup library's export "nax_get_current_user2": fills a 512-byte buffer with the employee
// number; its answer means nothing to us.
using GetCurrentUserFunction = int(ORVEL_CDECL*)(char* buffer);
constexpr size_t kEmployeeNumberCapacity = 512;
// Room the caller of GetConsoleAccountName gives the account name, terminator included.
constexpr size_t kAccountNameCapacity = 500;

// A worker's way to the employee number.
class UserLookup {
 public:
  virtual ~UserLookup() = default;
  // The employee number the user-lookup library writes into a zero-filled 512-byte buffer, up to its first
  // zero byte or all 512 bytes; empty optional when the library cannot be loaded or lacks the entry point,
  // or when the caller may no longer use it. `platform` and `bus` are the calling worker's.
  [[nodiscard]] virtual std::optional<std::string> GetEmployeeNumber(platform::Platform& platform,
                                                                     HostBus& bus) = 0;
};

// The agent's user-lookup library, "vesk\NAXGetUserDll.dll" in the agent folder, and its entry point.
// Each is obtained on the first call that succeeds in getting it and kept from then on; until then every
// call tries again, after its log line. Safe for several worker threads at once.
class UserLookupLibrary final : public UserLookup {
 public:
  UserLookupLibrary() = default;
  UserLookupLibrary(const UserLookupLibrary&) = delete;
  UserLookupLibrary& operator=(const UserLookupLibrary&) = delete;

  // The one of this process, shared by every policy object and never unloaded (not even when the
  // plug-in's module is), so that nothing taken from the library can outlive it.
  [[nodiscard]] static UserLookupLibrary& ForProcess();

  // Loads and looks up through `platform`, which must be one that never goes silent (not a worker's
  // guarded platform): what it gives is kept for every later caller, whoever that is.
  [[nodiscard]] std::optional<std::string> GetEmployeeNumber(platform::Platform& platform,
                                                             HostBus& bus) override;
  // The same, asking `mayGoOn` before each log line and right before each call to the platform or the
  // library (working out the agent folder, loading, looking up, calling the entry point); a false answer
  // ends the call there, as a failure, with nothing more done or logged.
  [[nodiscard]] std::optional<std::string> GetEmployeeNumber(platform::Platform& platform,
                                                             HostBus& bus,
                                                             const std::function<bool()>& mayGoOn);

 private:
  // The entry point, obtaining library and entry point first where still missing; null when either fails.
  GetCurrentUserFunction Obtain(platform::Platform& platform,
                                HostBus& bus,
                                const std::function<bool()>& mayGoOn);

  std::mutex mutex_;
  // Declared before what is taken from it.
  std::unique_ptr<platform::Library> library_;
  GetCurrentUserFunction entryPoint_ = nullptr;
};

// The process's library (UserLookupLibrary::ForProcess()).
[[nodiscard]] std::optional<std::string> GetEmployeeNumber(platform::Platform& platform, HostBus& bus);

// The account name, without its domain, of the owner of an "explorer.exe" (exact name) in the session
// attached to the console; where several are found the last in snapshot order stands. True with the name
// assigned to `output`; false with `output` untouched when no snapshot can be taken or no such process's
// owner can be found. A name whose system text with its terminator needs more than 500 bytes counts as
// not found for its process. On false, `whyNot` (when given) receives the cause for the log: the failure of
// the snapshot or of the last console explorer.exe's owner lookup, or that the console session has none.
[[nodiscard]] bool GetConsoleAccountName(platform::Platform& platform,
                                         std::string& output,
                                         std::u16string* whyNot = nullptr);

}  // namespace orvel::reregist
