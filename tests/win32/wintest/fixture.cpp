// A test program of every kind the runner must tell apart, chosen by the first argument: one that passes,
// fails, hangs (and starts a process that would outlive it), ends leaving a child that holds its output,
// crashes, writes much, or checks what the runner handed it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/unique_resource.h"

namespace {

using orvel::platform::win32::UniqueHandle;

// The events that a hung test's child and a child left behind hold while they live; "survivor" looks for
// the one it is given.
constexpr const wchar_t* kHeldEvent = L"Local\\orvel-wintest-fixture-held";
constexpr const wchar_t* kLeftEvent = L"Local\\orvel-wintest-fixture-left";

// Starts this program again with `mode`, inheriting the output handles.
bool StartChild(const wchar_t* self, const wchar_t* mode) {
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + mode;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
    return false;
  const UniqueHandle process(info.hProcess), thread(info.hThread);
  return true;
}

int Hang(const wchar_t* self) {
  if (!StartChild(self, L"hold"))
    return 2;
  std::puts("hanging");
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}

int Hold(const wchar_t* event) {
  const UniqueHandle held(CreateEventW(nullptr, TRUE, FALSE, event));
  Sleep(INFINITE);
  return 0;
}

// Ends at once, leaving behind a child that holds its standard output open.
int Leave(const wchar_t* self) {
  if (!StartChild(self, L"hold-left"))
    return 2;
  for (int i = 0; i < 100 && !UniqueHandle(OpenEventW(SYNCHRONIZE, FALSE, kLeftEvent)); ++i)
    Sleep(20);
  std::puts("leaving a child behind");
  return 0;
}

int Survivor(const wchar_t* event) {
  if (!UniqueHandle(OpenEventW(SYNCHRONIZE, FALSE, event)))
    return 0;
  std::puts("a process that an earlier test started is still running");
  return 1;
}

int Fail() {
  std::puts("first line");
  // Text that XML must escape or cannot carry: markup, a control character, a byte that is not UTF-8.
  std::puts("markup <&> \"quoted\" \x01 \xff end");
  std::puts("last line before the failure");
  return 3;
}

int Crash() {
  std::puts("about to crash");
  std::fflush(stdout);
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  return 0;
}

int Lots() {
  for (int i = 0; i < 50000; ++i)
    std::printf("line %d of many, to fill the pipe faster than anyone reads it\n", i);
  std::puts("last line of many");
  return 1;
}

// The environment, working folder and arguments the manifest gave: FIXTURE_VALUE must hold what the
// runner put in place of "{root}", the folder that FIXTURE_FOLDER (from the runner's own environment)
// names.
int Environment(int argc, wchar_t** argv) {
  wchar_t value[MAX_PATH] = L"", folder[MAX_PATH] = L"", current[MAX_PATH] = L"";
  GetEnvironmentVariableW(L"FIXTURE_VALUE", value, MAX_PATH);
  GetEnvironmentVariableW(L"FIXTURE_FOLDER", folder, MAX_PATH);
  GetCurrentDirectoryW(MAX_PATH, current);
  int wrong = 0;
  const auto expect = [&](bool held, const char* what) {
    if (!held) {
      std::printf("wrong: %s\n", what);
      ++wrong;
    }
  };
  expect(std::wcscmp(value, folder) == 0 && value[0] != L'\0' && std::wcschr(value, L'{') == nullptr,
         "FIXTURE_VALUE is the bundle's folder");
  expect(lstrcmpiW(current, folder) == 0, "the working folder is the bundle's folder");
  expect(argc == 4, "three arguments");
  expect(argc > 2 && std::wcscmp(argv[2], L"two words") == 0, "an argument with a blank");
  expect(argc > 3 && std::wcscmp(argv[3], L"quote\"and\\") == 0, "an argument with a quote and a backslash");
  return wrong == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"pass")
    return std::puts("passing"), 0;
  if (mode == L"fail")
    return Fail();
  if (mode == L"hang")
    return Hang(argv[0]);
  if (mode == L"hold")
    return Hold(kHeldEvent);
  if (mode == L"hold-left")
    return Hold(kLeftEvent);
  if (mode == L"leave")
    return Leave(argv[0]);
  if (mode == L"survivor")
    return Survivor(kHeldEvent);
  if (mode == L"left-survivor")
    return Survivor(kLeftEvent);
  if (mode == L"crash")
    return Crash();
  if (mode == L"lots")
    return Lots();
  if (mode == L"environment")
    return Environment(argc, argv);
  std::puts("unknown mode");
  return 2;
}
