// The stack protector of orvel.dll: a test build's probe writes past a 16-byte buffer on its stack (in a
// process of its own, fill_stack_buffer.exe). Within the buffer it returns; past it the protector ends
// the process with its report and STATUS_STACK_BUFFER_OVERRUN before the function can return.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/unique_resource.h"
#include "tools/host_support/environment.h"

namespace orvel {
namespace {

using platform::win32::UniqueHandle;

struct Ended {
  DWORD exitCode = 0;
  std::string output;
  std::string errors;
};

std::string ReadAll(HANDLE pipe) {
  std::string text;
  char chunk[512];
  DWORD read = 0;
  while (ReadFile(pipe, chunk, sizeof chunk, &read, nullptr) && read > 0)
    text.append(chunk, read);
  return text;
}

// Runs fill_stack_buffer.exe beside this program on the probe build with `count` bytes.
Ended FillStackBuffer(unsigned count) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  Ended ended{~0u, "", ""};
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0))
    return ended;
  UniqueHandle outReader(outRead), outWriter(outWrite), errReader(errRead), errWriter(errWrite);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring program(self);
  program = program.substr(0, program.find_last_of(L'\\') + 1) + L"fill_stack_buffer.exe";
  std::wstring command =
      L"\"" + program + L"\" \"" + sim::EnvironmentValue(L"ORVEL_DLL") + L"\" " + std::to_wstring(count);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &started))
    return ended;
  UniqueHandle process(started.hProcess), thread(started.hThread);
  outWriter.reset();
  errWriter.reset();
  ended.output = ReadAll(outRead);
  ended.errors = ReadAll(errRead);
  if (WaitForSingleObject(started.hProcess, 30000) != WAIT_OBJECT_0) {
    TerminateProcess(started.hProcess, 1);
    return ended;
  }
  GetExitCodeProcess(started.hProcess, &ended.exitCode);
  return ended;
}

TEST(StackProtector, AWriteWithinTheBufferReturns) {
  const Ended ended = FillStackBuffer(16);
  EXPECT_EQ(ended.exitCode, 0u);
  EXPECT_EQ(ended.output, "returned\r\n");
  EXPECT_EQ(ended.errors, "");
}

TEST(StackProtector, AnOverrunEndsTheProcessWithTheReportBeforeReturning) {
  for (const unsigned count : {20u, 64u}) {
    const Ended ended = FillStackBuffer(count);
    EXPECT_EQ(ended.exitCode, STATUS_STACK_BUFFER_OVERRUN) << count << " bytes";
    EXPECT_EQ(ended.output, "") << count << " bytes: the probe returned";
    EXPECT_EQ(ended.errors,
              "orvel.dll: stack smashing detected: the guard of a stack frame was overwritten; ending the "
              "process\n")
        << count << " bytes";
  }
}

}  // namespace
}  // namespace orvel
