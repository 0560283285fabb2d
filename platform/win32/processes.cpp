/*
 * Answers which processes run, in which session each one is, and under whose account. The queries
 * share no state: an identifier from the snapshot can be passed on to the session or owner query.
 * The process may have ended by then, so either can fail for an identifier just listed.
 */
#include <windows.h>

#include <tlhelp32.h>

#include "platform/win32/last_error.h"
#include "platform/win32/unique_resource.h"
#include "platform/win32/win32_platform.h"

namespace orvel::platform::win32 {

Result<std::vector<ProcessEntry>> Win32Platform::ProcessSnapshot() {
  UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot)
    return LastError("CreateToolhelp32Snapshot");
  std::vector<ProcessEntry> processes;
  PROCESSENTRY32W entry = {};
  // Process32FirstW fails unless the structure's size is filled in beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    entry.szExeFile[ARRAYSIZE(entry.szExeFile) - 1] = L'\0';
    processes.push_back({entry.th32ProcessID, FromWideBuffer(entry.szExeFile, wcslen(entry.szExeFile))});
  }
  return processes;
}

uint32_t Win32Platform::ActiveConsoleSession() {
  // 0xFFFFFFFF is no session number: it means that no session is attached to the console at the
  // moment.
  return WTSGetActiveConsoleSessionId();
}

Result<uint32_t> Win32Platform::SessionOfProcess(uint32_t processId) {
  DWORD session = 0;
  if (!ProcessIdToSessionId(processId, &session))
    return LastError("ProcessIdToSessionId");
  return static_cast<uint32_t>(session);
}

Result<AccountName> Win32Platform::ProcessOwner(uint32_t processId) {
  UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId));
  if (!process)
    return LastError("OpenProcess");
  // Reading the token's user needs TOKEN_QUERY alone; asking for more fails where a query is allowed.
  UniqueHandle token;
  if (!OpenProcessToken(process.get(), TOKEN_QUERY, token.put()))
    return LastError("OpenProcessToken");

  // The TOKEN_USER at the front points to a SID stored in this same buffer, so the buffer must
  // live until the account lookup is done; the alignment makes the cast below valid.
  alignas(TOKEN_USER) BYTE tokenUser[1024] = {};
  DWORD returned = 0;
  if (!GetTokenInformation(token.get(), TokenUser, tokenUser, sizeof(tokenUser), &returned))
    return LastError("GetTokenInformation");
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(tokenUser)->User.Sid;

  wchar_t name[256] = {};
  wchar_t domain[256] = {};
  // Going in, both lengths are capacities with the terminator; after success they are lengths
  // without it.
  DWORD nameLength = ARRAYSIZE(name);
  DWORD domainLength = ARRAYSIZE(domain);
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use))
    return LastError("LookupAccountSidW");
  name[ARRAYSIZE(name) - 1] = L'\0';
  domain[ARRAYSIZE(domain) - 1] = L'\0';
  return AccountName{FromWideBuffer(name, wcslen(name)), FromWideBuffer(domain, wcslen(domain))};
}

}  // namespace orvel::platform::win32
