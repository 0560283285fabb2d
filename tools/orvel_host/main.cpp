// orvel-host: the agent, played for integrators and maintainers. See README.md ("The host simulator").
//
// The plug-in finds its record and the agent's libraries from the folder of the host executable, so this
// program works in two steps: started anywhere, it reads the scenario, prepares an agent folder and
// starts its own copy there with --in-layout; that copy drives the plug-in and writes the report.
#include <windows.h>

#include <shellapi.h>

#include "platform/win32/unique_resource.h"
#include "tools/orvel_host/layout.h"
#include "tools/orvel_host/options.h"
#include "tools/orvel_host/report.h"
#include "tools/orvel_host/scenario.h"
#include "tools/orvel_host/session.h"
#include "tools/orvel_host/win_text.h"

namespace orvel::host {
namespace {

constexpr int kRan = 0;
constexpr int kUnusable = 2;
constexpr int kFailed = 3;

int Unusable(const std::string& message) {
  WriteErr("orvel-host: " + message + "\n");
  return kUnusable;
}

std::optional<Scenario> LoadScenario(const std::wstring& path, std::string& error) {
  const std::optional<std::string> text = ReadWholeFile(path);
  if (!text) {
    error = "cannot read the scenario file " + WideToUtf8(path) + ": " + SystemErrorText(GetLastError());
    return std::nullopt;
  }
  FileError fileError;
  std::optional<Scenario> scenario = ParseScenario(*text, WideToUtf8(path), fileError);
  if (!scenario)
    error = fileError.Describe();
  return scenario;
}

std::wstring Quoted(const std::wstring& text) {
  return L"\"" + text + L"\"";
}

// Runs `executable` with `arguments` in `folder`, sharing this console's standard handles; its exit code.
std::optional<DWORD> RunChild(const std::wstring& executable,
                              const std::wstring& arguments,
                              const std::wstring& folder,
                              std::string& error) {
  std::wstring commandLine = Quoted(executable) + L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      folder.c_str(), &startup, &started)) {
    error = "cannot start " + WideToUtf8(executable) + ": " + SystemErrorText(GetLastError());
    return std::nullopt;
  }
  platform::win32::UniqueHandle process(started.hProcess);
  platform::win32::UniqueHandle thread(started.hThread);
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = kFailed;
  GetExitCodeProcess(process.get(), &code);
  return code;
}

std::wstring TemporaryLayout() {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, temp);
  return FullPath(std::wstring(temp) + L"orvel-host-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(GetTickCount()));
}

// Started anywhere: check the scenario and the kit, prepare the agent folder, run the copy inside it.
int Prepare(const Options& options) {
  std::string error;
  const std::wstring scenarioPath = FullPath(options.scenario);
  const std::optional<Scenario> scenario = LoadScenario(scenarioPath, error);
  if (!scenario)
    return Unusable(error);

  Kit kit;
  kit.hostExecutable = OwnExecutable();
  const std::wstring kitFolder = FolderOf(kit.hostExecutable);
  kit.doublesFolder = kitFolder + L"\\doubles";
  if (!options.plugin.empty())
    kit.plugin = FullPath(options.plugin);
  else if (!scenario->host.plugin.empty())
    kit.plugin = FullPath(FolderOf(scenarioPath) + L"\\" + Utf8ToWide(scenario->host.plugin));
  else
    kit.plugin = kitFolder + L"\\orvel.dll";
  if (!FileExists(kit.plugin)) {
    if (options.plugin.empty() && !scenario->host.plugin.empty())
      return Unusable(FileError{WideToUtf8(scenarioPath), scenario->host.pluginLine, "host", "plugin",
                                "the plug-in " + WideToUtf8(kit.plugin) + " does not exist"}
                          .Describe());
    return Unusable("the plug-in " + WideToUtf8(kit.plugin) + " does not exist");
  }
  for (const std::wstring& double_ : {RegistrationDouble(kit, *scenario), UserLookupDouble(kit, *scenario)})
    if (!double_.empty() && !FileExists(double_))
      return Unusable("the agent-library double " + WideToUtf8(double_) +
                      " does not exist (orvel-host expects the doubles in doubles\\ beside it)");

  const bool temporary = options.layout.empty();
  LayoutPaths layout{temporary ? TemporaryLayout() : FullPath(options.layout)};
  if (!PrepareLayout(kit, *scenario, layout, error)) {
    WriteErr("orvel-host: " + error + "\n");
    return kFailed;
  }
  std::wstring arguments = L"--in-layout --plugin " + Quoted(kit.plugin);
  if (options.json)
    arguments += L" --json";
  if (options.pretty)
    arguments += L" --pretty";
  arguments += L" " + Quoted(scenarioPath);
  const std::optional<DWORD> code = RunChild(layout.hostExecutable(), arguments, layout.root, error);
  if (temporary && !options.keep)
    RemoveLayout(layout.root);
  if (!code) {
    WriteErr("orvel-host: " + error + "\n");
    return kFailed;
  }
  return static_cast<int>(*code);
}

// Inside the agent folder: drive the plug-in and report.
int Drive(const Options& options) {
  std::string error;
  const std::optional<Scenario> scenario = LoadScenario(options.scenario, error);
  if (!scenario)
    return Unusable(error);
  LayoutPaths layout{FolderOf(OwnExecutable())};
  SessionReport report;
  report.scenarioFile = WideToUtf8(options.scenario);
  report.layout = WideToUtf8(layout.root);
  report.plugin = WideToUtf8(options.plugin.empty() ? layout.plugin() : options.plugin);
  report.systemCodePage = GetACP();
  report.scenario = &*scenario;
  const bool ran = RunSession(*scenario, layout, report, error);
  OutputOptions output;
  output.pretty = options.pretty;
  WriteOut(options.json ? RenderJson(report, output) : RenderText(report, output));
  if (!ran) {
    WriteErr("orvel-host: " + error + "\n");
    return kFailed;
  }
  return kRan;
}

int Main() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> arguments;
  for (int i = 1; argv != nullptr && i < count; ++i)
    arguments.emplace_back(argv[i]);
  LocalFree(argv);
  std::string error;
  const std::optional<Options> options = ParseOptions(arguments, error);
  if (!options) {
    WriteErr("orvel-host: " + error + "\n" + kUsage);
    return kUnusable;
  }
  return options->inLayout ? Drive(*options) : Prepare(*options);
}

}  // namespace
}  // namespace orvel::host

int main() {
  try {
    return orvel::host::Main();
  } catch (const std::exception& failure) {
    orvel::host::WriteErr(std::string("orvel-host: ") + failure.what() + "\n");
  } catch (...) {
    orvel::host::WriteErr("orvel-host: unexpected failure\n");
  }
  return 3;
}
