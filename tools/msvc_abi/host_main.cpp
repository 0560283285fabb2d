// orvel-msvc-host: a host of the agent's ABI, built by clang in MSVC mode without any SDK or runtime,
// that loads orvel.dll from the agent layout around it and drives it with objects of that compiler.
//
//   orvel-msvc-host.exe objects|employee-number|domain-account|blocking-close
//
// Prints one verdict per line; the exit status is the number of failed checks (1 for an unknown case or
// an incomplete layout).
#include "tools/msvc_abi/agent_layout.h"
#include "tools/msvc_abi/checks.h"
#include "tools/msvc_abi/freestanding.h"
#include "tools/msvc_abi/host_cases.h"
#include "tools/msvc_abi/windows_api.h"

namespace msvc_abi {
namespace {

struct Case {
  const wchar_t* name;
  void (*run)(AgentLayout&);
};

constexpr Case kCases[] = {
    {L"objects", &ObjectCase},
    {L"employee-number", &EmployeeNumberCase},
    {L"domain-account", &DomainAccountCase},
    {L"blocking-close", &BlockingCloseCase},
};

// The command line's last word.
const wchar_t* CaseName() {
  const wchar_t* line = GetCommandLineW();
  int end = Length(line);
  while (end > 0 && (line[end - 1] == L' ' || line[end - 1] == L'\t'))
    --end;
  int start = end;
  while (start > 0 && line[start - 1] != L' ' && line[start - 1] != L'\t')
    --start;
  static wchar_t word[64];
  CopyText(word, end - start + 1 < 64 ? end - start + 1 : 64, line + start);
  return word;
}

unsigned Run() {
  const wchar_t* name = CaseName();
  for (const Case& c : kCases) {
    if (!SameText(name, c.name))
      continue;
    GetDesktopWindow();  // keeps Wine's explorer.exe, the console user's shell, alive
    static AgentLayout layout;
    if (!layout.Open())
      return 1;
    c.run(layout);
    Print(Failures() == 0 ? "all checks passed\n" : "some checks FAILED\n");
    return static_cast<unsigned>(Failures());
  }
  Print("usage: orvel-msvc-host.exe objects|employee-number|domain-account|blocking-close\n");
  return 1;
}

}  // namespace
}  // namespace msvc_abi

extern "C" void __cdecl HostEntry() {
  ExitProcess(msvc_abi::Run());
}
