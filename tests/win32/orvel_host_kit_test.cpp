// orvel-host as the release's kit lays it out: tools\orvel-host.exe with its
// doubles, the archive's orvel.dll one folder up. It finds that plug-in without
// --plugin, and a plug-in that already lies in the
// --layout folder it prepares is used where it is.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/win32/unique_resource.h"
#include "tests/win32/support/build_settings.h"
#include "tools/host_support/whole_file.h"
#include "tools/orvel_host/json.h"
#include "tools/orvel_host/layout.h"
#include "tools/orvel_host/win_text.h"

namespace orvel::sim {
namespace {

using platform::win32::UniqueHandle;

std::string Env(const char* name) {
  return orvel::testing::BuildSetting(name);
}

std::wstring TempFolder(const std::wstring& name) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + name;
}

struct ProgramRun {
  DWORD exitCode = 0;
  std::string out;  // standard output and standard error together
};

ProgramRun RunProgram(const std::wstring& program, const std::string& arguments) {
  ProgramRun run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  UniqueHandle outRead, outWrite;
  if (!CreatePipe(outRead.put(), outWrite.put(), &inherit, 0)) {
    ADD_FAILURE() << "no pipe";
    return run;
  }
  SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outWrite.get();
  startup.hStdError = outWrite.get();
  std::wstring commandLine = L"\"" + program + L"\" " + Utf8ToWideReplacing(arguments);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &started)) {
    ADD_FAILURE() << "cannot start " << WideToUtf8(program) << ": " << GetLastError();
    return run;
  }
  UniqueHandle process(started.hProcess);
  UniqueHandle thread(started.hThread);
  outWrite.reset();
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(outRead.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
    run.out.append(buffer, got);
  WaitForSingleObject(process.get(), INFINITE);
  GetExitCodeProcess(process.get(), &run.exitCode);
  return run;
}

bool Copy(const std::wstring& from, const std::wstring& to) {
  return MakeFolders(FolderOf(to)) && CopyFileW(from.c_str(), to.c_str(), FALSE);
}

std::string Plugin(const ProgramRun& run) {
  const Json report = Json::parse(run.out, nullptr, false);
  return report.is_object() && report["plugin"].is_string() ? report["plugin"].get<std::string>() : "";
}

// Which orvel.dll is taken without --plugin: the one beside orvel-host.exe
// wins; one a folder up is taken only when there is none beside it; with
// neither the error names the one beside.
TEST(OrvelHostKit, TheDefaultPluginIsBesideTheHostElseOneFolderUp) {
  const std::wstring root = TempFolder(L"orvel-host-default-plugin");
  const std::wstring host = root + L"\\tools";
  const struct {
    bool beside;
    bool above;
    std::wstring expected;
  } cases[] = {
      {true, true, host + L"\\orvel.dll"},
      {true, false, host + L"\\orvel.dll"},
      {false, true, root + L"\\orvel.dll"},
      {false, false, host + L"\\orvel.dll"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("beside ") + (c.beside ? "yes" : "no") + ", above " + (c.above ? "yes" : "no"));
    RemoveLayout(root);
    ASSERT_TRUE(MakeFolders(host));
    if (c.beside) {
      ASSERT_TRUE(WriteWholeFile(host + L"\\orvel.dll", "beside"));
    }
    if (c.above) {
      ASSERT_TRUE(WriteWholeFile(root + L"\\orvel.dll", "above"));
    }
    EXPECT_EQ(WideToUtf8(DefaultPlugin(host)), WideToUtf8(c.expected));
  }
  RemoveLayout(root);
}

class OrvelHostKitRun : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveLayout(root_);
    const std::wstring build = FolderOf(Utf8ToWideReplacing(Env("ORVEL_HOST")));
    for (const wchar_t* file : {L"orvel-host.exe", L"doubles\\kelm_regist\\kelmRegist.dll",
                                L"doubles\\nax_get_user\\NAXGetUserDll.dll"})
      ASSERT_TRUE(Copy(build + L"\\" + file, root_ + L"\\tools\\" + file)) << WideToUtf8(file);
    ASSERT_TRUE(Copy(build + L"\\orvel.dll", root_ + L"\\orvel.dll"));
  }
  void TearDown() override { RemoveLayout(root_); }

  const std::wstring root_ = TempFolder(L"orvel-host-kit");
  const std::wstring host_ = root_ + L"\\tools\\orvel-host.exe";
  const std::string example_ = "\"" + Env("ORVEL_EXAMPLES") + "\\domain-account.ini\"";
};

TEST_F(OrvelHostKitRun, WithoutPluginTheArchivesDllOneFolderUpRuns) {
  const ProgramRun run = RunProgram(host_, "--json " + example_);
  EXPECT_EQ(run.exitCode, 0u) << run.out;
  EXPECT_EQ(Plugin(run), WideToUtf8(root_ + L"\\orvel.dll")) << run.out;
}

// The first invocation puts orvel.dll into the layout; the second names that
// very file as the plug-in.
TEST_F(OrvelHostKitRun, APluginInsideTheLayoutIsUsedWhereItIs) {
  const std::wstring layout = root_ + L"\\agent";
  const std::string layoutOption = "--layout \"" + WideToUtf8(layout) + "\" ";
  const ProgramRun first = RunProgram(
      host_, "--json " + layoutOption + "--plugin \"" + WideToUtf8(root_) + "\\orvel.dll\" " + example_);
  ASSERT_EQ(first.exitCode, 0u) << first.out;
  const std::wstring inside = layout + L"\\orvel.dll";
  const ProgramRun second =
      RunProgram(host_, "--json " + layoutOption + "--plugin \"" + WideToUtf8(inside) + "\" " + example_);
  EXPECT_EQ(second.exitCode, 0u) << second.out;
  EXPECT_EQ(Plugin(second), WideToUtf8(inside)) << second.out;
  EXPECT_TRUE(FileExists(inside));
}

}  // namespace
}  // namespace orvel::sim
