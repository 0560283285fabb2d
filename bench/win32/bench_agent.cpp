#include "bench/win32/bench_agent.h"

#include <windows.h>

#include "platform/win32/unique_resource.h"
#include "reregist/agent_directory.h"
#include "reregist/agent_layout.h"
#include "reregist/user_identification.h"
#include "text/conversions.h"

namespace orvel::bench {

BenchAgent ExistingBenchAgent(platform::Platform& platform) {
  BenchAgent agent;
  agent.folder = reregist::AgentDirectory(platform);
  if (agent.folder.empty())
    return agent;
  agent.recordFile = reregist::RecordPathIn(agent.folder);
  agent.script = agent.folder + u"\\doubles.ini";
  return agent;
}

std::u16string ProgramPath(platform::Platform& platform) {
  return platform.ExecutablePath().value_or(std::u16string());
}

BenchAgent PrepareBenchAgent(platform::Platform& platform) {
  BenchAgent agent = ExistingBenchAgent(platform);
  if (agent.folder.empty())
    return agent;
  CreateDirectoryW(WindowsText(reregist::VeskFolderIn(agent.folder)), nullptr);
  // Through the profile functions, so this process's profile cache agrees with the file.
  WritePrivateProfileStringW(L"kelmRegist", nullptr, nullptr, WindowsText(agent.script));
  return agent;
}

void ScriptRegistration(const BenchAgent& agent, const char16_t* key, const std::u16string& value) {
  WritePrivateProfileStringW(L"kelmRegist", reinterpret_cast<const wchar_t*>(key), WindowsText(value),
                             WindowsText(agent.script));
}

void ForgetReceived(const BenchAgent& agent) {
  const std::u16string folder = agent.folder + u"\\received\\";
  WIN32_FIND_DATAW found;
  const platform::win32::UniqueFind search(FindFirstFileW(WindowsText(folder + u"*.bin"), &found));
  if (!search)
    return;
  do {
    DeleteFileW(WindowsText(folder + reinterpret_cast<const char16_t*>(found.cFileName)));
  } while (FindNextFileW(search.get(), &found));
}

std::u16string WaitForConsoleAccount(platform::Platform& platform, unsigned timeoutMs) {
  // Called for its side effect: under Wine, asking for the desktop window starts the desktop's
  // explorer.exe.
  GetDesktopWindow();
  const ULONGLONG until = GetTickCount64() + timeoutMs;
  for (;;) {
    std::string account;
    std::u16string wide;
    if (reregist::GetConsoleAccountName(platform, account) && text::SystemToWide(platform, account, wide))
      return wide;
    // Tested after a lookup, so a timeout of 0 still gets one attempt.
    if (GetTickCount64() >= until)
      return {};
    Sleep(100);
  }
}

}  // namespace orvel::bench
