#include "reregist/user_identification.h"

#include <cstring>
#include <new>

#include "host/log_lines.h"
#include "reregist/agent_directory.h"
#include "reregist/agent_layout.h"
#include "reregist/failure_cause.h"

namespace orvel::reregist {
namespace {

// The session number is appended directly, so session 2 ends the text with "会话2".
constexpr char16_t kNoConsoleExplorer[] = u"控制台会话中没有explorer.exe-会话";
constexpr char16_t kAccountNameTooLong[] = u"账户名超过500字节";

}  // namespace

UserLookupLibrary& UserLookupLibrary::ForProcess() {
  // Deliberately never destroyed: the library stays loaded until the process ends. The holder itself
  // lives in the module's own storage, not on the heap, so that a module unloaded and loaded again and
  // again leaves no block behind each time.
  alignas(UserLookupLibrary) static unsigned char storage[sizeof(UserLookupLibrary)];
  static UserLookupLibrary* const library = new (storage) UserLookupLibrary();
  return *library;
}

GetCurrentUserFunction UserLookupLibrary::Obtain(platform::Platform& platform,
                                                 HostBus& bus,
                                                 const std::function<bool()>& mayGoOn) {
  // Held while loading so that two workers arriving together load the library once.
  const std::lock_guard<std::mutex> lock(mutex_);
  // `mayGoOn` is asked right before each call to the platform or the library: the log line before it may
  // take long enough for the caller to be given up on meanwhile.
  if (!library_) {
    if (!mayGoOn())
      return nullptr;
    Log(bus, ORVEL_HERE, log_lines::kLoadingUserLibrary);
    if (!mayGoOn())
      return nullptr;
    const std::u16string agentDirectory = AgentDirectory(platform);
    if (agentDirectory.empty() || !mayGoOn())
      return nullptr;
    platform::Result<std::unique_ptr<platform::Library>> loaded =
        platform.OpenLibrary(UserLookupLibraryPathIn(agentDirectory));
    if (!loaded) {
      if (mayGoOn())
        LogFailureCause(bus, ORVEL_HERE, platform, loaded.failure());
      return nullptr;
    }
    // Stored only after a successful load, so a failed one leaves the member null and the next
    // call tries again.
    library_ = std::move(*loaded);
  }
  // Tested apart from the library: after a failed export lookup the library stays loaded, and the
  // next call repeats only the lookup.
  if (entryPoint_ == nullptr) {
    if (!mayGoOn())
      return nullptr;
    Log(bus, ORVEL_HERE, log_lines::kResolvingUserExport);
    if (!mayGoOn())
      return nullptr;
    const platform::Result<void*> found = library_->FindExport("nax_get_current_user2");
    if (!found) {
      if (mayGoOn())
        LogFailureCause(bus, ORVEL_HERE, platform, found.failure());
      return nullptr;
    }
    entryPoint_ = reinterpret_cast<GetCurrentUserFunction>(*found);
  }
  return entryPoint_;
}

std::optional<std::string> UserLookupLibrary::GetEmployeeNumber(platform::Platform& platform, HostBus& bus) {
  return GetEmployeeNumber(platform, bus, [] { return true; });
}

std::optional<std::string> UserLookupLibrary::GetEmployeeNumber(platform::Platform& platform,
                                                                HostBus& bus,
                                                                const std::function<bool()>& mayGoOn) {
  const GetCurrentUserFunction getCurrentUser = Obtain(platform, bus, mayGoOn);
  // Asked again because Obtain returns a cached entry point without consulting `mayGoOn`.
  if (getCurrentUser == nullptr || !mayGoOn())
    return std::nullopt;
  char buffer[kEmployeeNumberCapacity] = {};
  // Runs after Obtain has released the mutex, so calls from several workers can overlap here. If
  // nothing is written, the zeroed buffer yields an empty string, not an empty optional.
  getCurrentUser(buffer);
  // The library may fill the whole buffer and leave no terminator.
  return std::string(buffer, strnlen(buffer, sizeof(buffer)));
}

std::optional<std::string> GetEmployeeNumber(platform::Platform& platform, HostBus& bus) {
  return UserLookupLibrary::ForProcess().GetEmployeeNumber(platform, bus);
}

bool GetConsoleAccountName(platform::Platform& platform, std::string& output, std::u16string* whyNot) {
  std::u16string cause;
  const platform::Result<std::vector<platform::ProcessEntry>> processes = platform.ProcessSnapshot();
  if (!processes) {
    if (whyNot != nullptr)
      *whyNot = DescribeFailure(platform, processes.failure());
    return false;
  }
  bool found = false;
  for (const platform::ProcessEntry& process : *processes) {
    const uint32_t consoleSession = platform.ActiveConsoleSession();
    const platform::Result<uint32_t> session = platform.SessionOfProcess(process.processId);
    // A process whose session can't be read is skipped without setting `cause`.
    if (!session || *session != consoleSession)
      continue;
    if (process.executableName != u"explorer.exe")
      continue;
    const platform::Result<platform::AccountName> owner = platform.ProcessOwner(process.processId);
    if (!owner) {
      cause = DescribeFailure(platform, owner.failure());
      continue;
    }
    platform::Result<std::string> name = platform.FromWide(owner->name.c_str(), platform::CodePage::kSystem);
    if (!name) {
      cause = DescribeFailure(platform, name.failure());
      continue;
    }
    // 499 bytes plus the terminator make exactly 500 and pass; a 500-byte name is rejected.
    if (name->size() + 1 > kAccountNameCapacity) {
      cause = kAccountNameTooLong;
      continue;
    }
    // The loop goes on, so a later match overwrites this name, while a later failure sets only
    // `cause` and leaves `found` true.
    output = std::move(*name);
    found = true;
  }
  if (!found && whyNot != nullptr) {
    // An empty cause means no console explorer.exe got as far as the owner lookup.
    if (cause.empty()) {
      const std::string session = std::to_string(platform.ActiveConsoleSession());
      cause = kNoConsoleExplorer + std::u16string(session.begin(), session.end());
    }
    *whyNot = cause;
  }
  return found;
}

}  // namespace orvel::reregist
