#include "tests/win32/read_only_record.h"

#include <windows.h>

#include <aclapi.h>

#include <utility>
#include <vector>

#include "platform/win32/unique_resource.h"
#include "tests/win32/support/under_wine.h"

namespace orvel::testing {
namespace {

using platform::win32::UniqueFileHandle;
using platform::win32::UniqueHandle;
using platform::win32::UniqueLocalMemory;

// What the denying entry takes from everyone in the folder: adding a file or a folder, removing one.
constexpr DWORD kDeniedInFolder = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD;

// The probes that could not be removed because the folder became immutable between making and removing
// them; they go once it is writable again.
std::vector<std::wstring>& LeftProbes() {
  static std::vector<std::wstring> probes;
  return probes;
}

// Whether a new file can be made in `folder`. Each probe has a name of its own, so that one left behind
// never reads as a refusal later. (GetTempFileNameW is no probe: Wine's gives a name also when it could
// not make the file.)
bool FolderTakesNewFile(const std::wstring& folder) {
  static unsigned count = 0;
  const std::wstring probe = folder + L"\\probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(++count) + L".tmp";
  if (UniqueFileHandle(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr)).get() ==
      INVALID_HANDLE_VALUE)
    return false;
  if (!DeleteFileW(probe.c_str()))
    LeftProbes().push_back(probe);
  return true;
}

void RemoveLeftProbes() {
  for (const std::wstring& probe : LeftProbes())
    DeleteFileW(probe.c_str());
  LeftProbes().clear();
}

bool OpensForWriting(const std::wstring& file) {
  return UniqueFileHandle(
             CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr))
             .get() != INVALID_HANDLE_VALUE;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The well-known group of every account.
struct Everyone {
  Everyone() {
    DWORD size = sizeof sid;
    made = CreateWellKnownSid(WinWorldSid, nullptr, sid, &size) != FALSE;
  }
  BYTE sid[SECURITY_MAX_SID_SIZE] = {};
  bool made = false;
};

bool IsDenyingEntry(const void* ace, const Everyone& everyone) {
  const auto* header = static_cast<const ACE_HEADER*>(ace);
  if (header->AceType != ACCESS_DENIED_ACE_TYPE)
    return false;
  const auto* denied = static_cast<const ACCESS_DENIED_ACE*>(ace);
  return denied->Mask == kDeniedInFolder &&
         EqualSid(const_cast<DWORD*>(&denied->SidStart), const_cast<BYTE*>(everyone.sid));
}

// The folder's access list with the denying entry added (`deny`) or every such entry taken out.
bool SetDenyingEntry(const std::wstring& folder, bool deny) {
  const Everyone everyone;
  PACL current = nullptr;
  UniqueLocalMemory descriptor;
  if (!everyone.made ||
      GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &current, nullptr,
                            reinterpret_cast<PSECURITY_DESCRIPTOR*>(descriptor.put())) != ERROR_SUCCESS)
    return false;
  UniqueLocalMemory changed;
  PACL updated = current;
  if (deny) {
    EXPLICIT_ACCESSW entry = {};
    entry.grfAccessPermissions = kDeniedInFolder;
    entry.grfAccessMode = DENY_ACCESS;
    entry.grfInheritance = NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entry.Trustee.ptstrName = reinterpret_cast<wchar_t*>(const_cast<BYTE*>(everyone.sid));
    if (SetEntriesInAclW(1, &entry, current, reinterpret_cast<PACL*>(changed.put())) != ERROR_SUCCESS)
      return false;
    updated = static_cast<PACL>(changed.get());
  } else if (current != nullptr) {
    // The access list lies in the descriptor this call owns, so the entries are taken out in place.
    for (DWORD index = current->AceCount; index-- > 0;) {
      void* ace = nullptr;
      if (GetAce(current, index, &ace) && IsDenyingEntry(ace, everyone))
        DeleteAce(current, index);
    }
  }
  return SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION, nullptr, nullptr, updated,
                               nullptr) == ERROR_SUCCESS;
}

// Wine's Unix path of a Windows path (kernel32's wine_get_unix_file_name, Wine only).
std::wstring UnixPath(const std::wstring& path) {
  using ToUnix = char*(__cdecl*)(const wchar_t*);
  HMODULE kernel32 = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, L"kernel32.dll", &kernel32);
  const auto toUnix =
      reinterpret_cast<ToUnix>(reinterpret_cast<void*>(GetProcAddress(kernel32, "wine_get_unix_file_name")));
  char* unix = toUnix != nullptr ? toUnix(path.c_str()) : nullptr;
  if (unix == nullptr)
    return {};
  // In the Unix file names' encoding, UTF-8 here (the lane's locales are UTF-8 ones).
  std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, unix, -1, nullptr, 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, unix, -1, wide.data(), static_cast<int>(wide.size()));
  HeapFree(GetProcessHeap(), 0, unix);
  if (!wide.empty())
    wide.pop_back();  // the zero at the end
  return wide;
}

// Starts Debian's chattr with `flag` on both, as Wine starts a Unix program. Wine gives no handle to wait
// for such a program, so the callers watch its effect.
void StartChattr(const wchar_t* flag, const std::wstring& folder, const std::wstring& record) {
  std::wstring command = std::wstring(L"chattr ") + flag;
  bool any = false;
  for (const std::wstring& path : {record, folder}) {
    const std::wstring unix = Exists(path) ? UnixPath(path) : std::wstring();
    if (!unix.empty())
      command += L" \"" + unix + L"\"";
    any = any || !unix.empty();
  }
  if (!any)
    return;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  if (CreateProcessW(L"Z:\\usr\\bin\\chattr", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &started)) {
    UniqueHandle process(started.hProcess);
    UniqueHandle thread(started.hThread);
  }
}

// Waits up to ten seconds for `done`.
template <typename Done>
bool WaitFor(Done done) {
  for (int tries = 0; tries < 200; ++tries) {
    if (done())
      return true;
    Sleep(50);
  }
  return done();
}

}  // namespace

ReadOnlyRecord::ReadOnlyRecord(std::wstring folder, std::wstring record)
    : folder_(std::move(folder)), record_(std::move(record)) {
  SetFileAttributesW(record_.c_str(), FILE_ATTRIBUTE_READONLY);
  SetDenyingEntry(folder_, true);
  if (!Problem().empty() && RunsUnderWine()) {
    // Wine keeps both as the Unix mode, which does not bind root: Wine's own test of a folder its access
    // list makes read-only (test_profile_directory_readonly in dlls/kernel32/tests/profile.c) holds for an
    // ordinary user only. Windows binds every account, administrators and SYSTEM included.
    StartChattr(L"+i", folder_, record_);
    WaitFor([this] { return Problem().empty(); });
  }
}

ReadOnlyRecord::~ReadOnlyRecord() {
  ReleaseReadOnlyRecord(folder_, record_);
}

std::string ReadOnlyRecord::Problem() const {
  std::string problem;
  if (FolderTakesNewFile(folder_))
    problem += "the folder takes a new file; ";
  if (OpensForWriting(record_))
    problem += "the record opens for writing; ";
  return problem;
}

bool ReleaseReadOnlyRecord(const std::wstring& folder, const std::wstring& record) {
  if (RunsUnderWine())
    StartChattr(L"-i", folder, record);
  const bool released = WaitFor([&] {
    // Each try again: an immutable file or folder refuses both until chattr has run.
    SetFileAttributesW(record.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetDenyingEntry(folder, false);
    return (!Exists(folder) || FolderTakesNewFile(folder)) && (!Exists(record) || OpensForWriting(record));
  });
  if (released)
    RemoveLeftProbes();
  return released;
}

}  // namespace orvel::testing
