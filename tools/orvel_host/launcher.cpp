#include "tools/orvel_host/launcher.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <memory>
#include <tuple>

#include "platform/win32/unique_resource.h"
#include "tools/orvel_host/agent_folder_text.h"
#include "tools/orvel_host/batch.h"
#include "tools/orvel_host/channel.h"
#include "tools/orvel_host/golden_copy.h"
#include "tools/orvel_host/interruption.h"
#include "tools/orvel_host/junit_report.h"
#include "tools/orvel_host/layout.h"
#include "tools/orvel_host/pe_image.h"
#include "tools/orvel_host/report.h"
#include "tools/orvel_host/scenario_file.h"
#include "tools/orvel_host/win_text.h"

namespace orvel::sim {
namespace {

using platform::win32::UniqueHandle;

// Set once the driving copy runs, so that Ctrl-C can end it.
std::atomic<HANDLE> theChild{nullptr};
// Set while the driving copy may be asked to report the run it is in (interruption.h).
std::atomic<HANDLE> theInterrupt{nullptr};
std::atomic<bool> interrupted{false};
// What interrupted the runs, once `interrupted`.
std::string interruption;

// How long the driving copy has to report the run Ctrl-C cuts short before it is ended all the same.
constexpr DWORD kReportMs = 5000;

std::wstring EnvironmentValue(const wchar_t* name);

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
    return FALSE;
  const HANDLE child = theChild.load();
  if (interrupted.exchange(true)) {
    // A second Ctrl-C does not wait for the report.
    if (child != nullptr)
      TerminateProcess(child, kExitRunFailed);
    return TRUE;
  }
  const std::wstring signalFile = EnvironmentValue(kSignalFileVariable);
  interruption = InterruptionName(event == CTRL_BREAK_EVENT,
                                  signalFile.empty() ? std::nullopt : ReadWholeFile(signalFile));
  const HANDLE interrupt = theInterrupt.load();
  if (interrupt != nullptr)
    SetEvent(interrupt);
  if (child != nullptr && (interrupt == nullptr || WaitForSingleObject(child, kReportMs) != WAIT_OBJECT_0))
    TerminateProcess(child, kExitRunFailed);
  return TRUE;
}

// The last part of a path: what --stable shows of a file or folder.
std::wstring LastName(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring Quoted(const std::wstring& text) {
  return L"\"" + text + L"\"";
}

std::wstring TemporaryLayout() {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, temp);
  return FullPath(std::wstring(temp) + L"orvel-host-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(GetTickCount()));
}

struct EnvironmentDeleter {
  void operator()(wchar_t* block) const { FreeEnvironmentStringsW(block); }
};

// `name` must be in capitals, since only the entry's letters are raised. The '=' must follow at
// once, so LANG matches "LANG=C" but not "LANGUAGE=de".
bool StartsWithName(const std::wstring& entry, const std::wstring& name) {
  if (entry.size() <= name.size() || entry[name.size()] != L'=')
    return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::towupper(entry[i]) != name[i])
      return false;
  return true;
}

std::wstring EnvironmentValue(const wchar_t* name) {
  // Windows allows a variable 32767 characters, so this buffer takes any value.
  std::wstring value(32768, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  // The call gives 0 for an unset variable and the needed size when the buffer is too small; both
  // end as an empty value.
  value.resize(length < value.size() ? length : 0);
  return value;
}

// Whether this process runs under a UTF-8 locale (LC_ALL, else LANG), as Unix file names in any script
// need; under LANG=C or none, Wine reads them as ASCII.
bool HasUtf8Locale() {
  std::wstring locale = EnvironmentValue(L"LC_ALL");
  if (locale.empty())
    locale = EnvironmentValue(L"LANG");
  for (wchar_t& c : locale)
    c = static_cast<wchar_t>(std::towlower(c));
  const size_t dot = locale.find(L'.');
  return dot != std::wstring::npos && (locale.substr(dot) == L".utf-8" || locale.substr(dot) == L".utf8");
}

// The Unix path of a Windows path, through Wine's own export; empty when not under Wine.
std::wstring UnixPath(const std::wstring& path) {
  using ToUnix = char*(__cdecl*)(const wchar_t*);
  const auto toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (toUnix == nullptr)
    return {};
  char* unixName = toUnix(path.c_str());
  if (unixName == nullptr)
    return {};
  // Copied first, because the name lies on the process heap and has to be freed here.
  const std::string text(unixName);
  HeapFree(GetProcessHeap(), 0, unixName);
  return Utf8ToWideReplacing(text);
}

// How to start the driving copy so that it sees `codePage`. Wine takes a program's code page, and the
// encoding of its Unix file names, from the locale in LANG and LC_ALL of its Unix environment, which a
// Windows program passes on unchanged to the Windows programs it starts. When this process already has
// the code page under a UTF-8 locale, the copy is started directly; otherwise through Wine's loader, a
// Unix program, which Wine starts with the Windows environment given to it: that one names the locale
// and the prefix.
struct ChildStart {
  std::wstring application;  // to CreateProcessW
  std::wstring commandLine;
  std::wstring environment;  // empty: this process's
  bool direct = true;        // CreateProcessW gives the copy's own process handle
};

ChildStart HowToStart(const std::wstring& executable, const std::wstring& arguments, unsigned int codePage) {
  ChildStart start{executable, Quoted(executable) + L" " + arguments, {}, true};
  const std::wstring loader = EnvironmentValue(L"WINELOADER");
  std::wstring prefix = EnvironmentValue(L"WINECONFIGDIR");
  if (prefix.rfind(L"\\??\\", 0) == 0)
    prefix.erase(0, 4);
  const std::wstring unixPrefix = prefix.empty() ? std::wstring() : UnixPath(prefix);
  // Without a loader or a prefix, as outside Wine, the direct start remains even when the code
  // page differs; the driving copy then notices the difference and fails.
  if ((GetACP() == codePage && HasUtf8Locale()) || loader.empty() || unixPrefix.empty())
    return start;
  const std::wstring locale = codePage == 936 ? L"zh_CN.UTF-8" : L"C.UTF-8";
  const std::unique_ptr<wchar_t, EnvironmentDeleter> current(GetEnvironmentStringsW());
  // The block is a row of zero-ended entries closed by an empty one; each step moves past the
  // entry and its zero.
  for (const wchar_t* entry = current.get(); entry != nullptr && *entry != L'\0';) {
    const std::wstring text(entry);
    entry += text.size() + 1;
    // Old values are left out so that each name occurs once in the new block. LC_CTYPE is not set
    // again, as LC_ALL overrides it.
    if (StartsWithName(text, L"LANG") || StartsWithName(text, L"LC_ALL") ||
        StartsWithName(text, L"LC_CTYPE") || StartsWithName(text, L"WINEPREFIX"))
      continue;
    start.environment += text + L'\0';
  }
  // The second zero at the end closes the block; without it CreateProcessW would read on.
  start.environment +=
      L"LANG=" + locale + L'\0' + L"LC_ALL=" + locale + L'\0' + L"WINEPREFIX=" + unixPrefix + L'\0' + L'\0';
  start.application = L"Z:" + loader;
  for (wchar_t& c : start.application)
    if (c == L'/')
      c = L'\\';
  start.commandLine = Quoted(loader) + L" " + start.commandLine;
  // What CreateProcessW starts now is the loader, so Drive does not hand its handle to Watch.
  start.direct = false;
  return start;
}

class Launcher {
 public:
  Launcher(const Options& options, const std::wstring& scenario, std::string& transcript)
      : options_(options), scenario_(scenario), transcript_(transcript) {}

  const Outcome& Result() const { return outcome_; }

  int Run() {
    outcome_.scenarioFile = WideToUtf8(options_.stable ? LastName(scenario_) : scenario_);
    const std::wstring scenarioPath = FullPath(scenario_);
    scenarioPath_ = scenarioPath;
    std::string error;
    const std::optional<Scenario> scenario = LoadScenario(scenarioPath, error);
    if (!scenario && !HasUtf8Locale())
      error +=
          " (without a UTF-8 locale in LC_ALL or LANG, Wine reads names that are not ASCII wrongly: "
          "run it with LANG=C.UTF-8)";
    if (!scenario)
      return Stop(kExitScenarioError, error);
    outcome_.runsPlanned = scenario->host.runs;
    outcome_.warnings = CodePageWarnings(*scenario, options_.codePage);
    outcome_.server = ScriptedServerJson(scenario->server);
    server_ = scenario->server;
    user_ = scenario->user;
    const bool temporary = options_.layout.empty();
    LayoutPaths layout{temporary ? TemporaryLayout() : FullPath(options_.layout)};
    root_ = layout.root;
    if (!temporary && FileExists(layout.root))
      return Stop(kExitScenarioError, "--layout " + WideToUtf8(layout.root) + " is a file, not a folder");

    Kit kit;
    kit.hostExecutable = OwnExecutable();
    const std::wstring kitFolder = FolderOf(kit.hostExecutable);
    kit.doublesFolder = kitFolder + L"\\doubles";
    if (!options_.plugin.empty())
      kit.plugin = FullPath(options_.plugin);
    else if (!scenario->host.plugin.empty())
      kit.plugin = FromScenarioFolder(FolderOf(scenarioPath), Utf8ToWideReplacing(scenario->host.plugin));
    else
      kit.plugin = DefaultPlugin(kitFolder);
    outcome_.plugin = WideToUtf8(options_.stable ? LastName(kit.plugin) : kit.plugin);
    if (!FileExists(kit.plugin)) {
      if (options_.plugin.empty() && !scenario->host.plugin.empty())
        return Stop(kExitRunFailed,
                    FileError{WideToUtf8(scenarioPath), scenario->host.pluginLine, "host", "plugin",
                              "the plug-in " + WideToUtf8(kit.plugin) + " does not exist"}
                        .Describe());
      return Stop(kExitRunFailed, "the plug-in " + WideToUtf8(kit.plugin) + " does not exist");
    }
    for (const std::string& entry : scenario->host.preload) {
      kit.preload.push_back(PreloadSource(kit, entry, FolderOf(scenarioPath)));
      outcome_.preloaded.push_back(
          WideToUtf8(options_.stable ? LastName(kit.preload.back()) : kit.preload.back()));
      if (!FileExists(kit.preload.back()))
        return Stop(
            kExitRunFailed,
            FileError{
                WideToUtf8(scenarioPath), scenario->host.preloadLine, "host", "preload",
                "the DLL " + WideToUtf8(kit.preload.back()) + " does not exist" +
                    (IsKitPreloadName(entry) ? " (a bare name is one of the kit's doubles\\preload\\)" : "")}
                .Describe());
    }
    const std::wstring scenarioFolder = FolderOf(scenarioPath);
    for (const auto& [own, section, target, exports] :
         {std::make_tuple(&scenario->server.own, "server", &kit.ownRegistration,
                          std::vector<std::string>{"CreateRegistInterface", "SendReRegInfo"}),
          std::make_tuple(&scenario->user.own, "user", &kit.ownUserLookup,
                          std::vector<std::string>{"nax_get_current_user2"})}) {
      if (own->path.empty())
        continue;
      *target = FromScenarioFolder(scenarioFolder, Utf8ToWideReplacing(own->path));
      const std::optional<std::string> bytes = FileExists(*target) ? ReadWholeFile(*target) : std::nullopt;
      const std::string mismatch = bytes ? LibraryMismatch(*bytes, exports) : "does not exist";
      if (!mismatch.empty())
        return Stop(kExitRunFailed, FileError{WideToUtf8(scenarioPath), own->line, section, "library_path",
                                              "the library " + WideToUtf8(*target) + " " + mismatch}
                                        .Describe());
    }
    for (const std::wstring& double_ : {RegistrationDouble(kit, *scenario), UserLookupDouble(kit, *scenario)})
      if (!double_.empty() && !FileExists(double_))
        return Stop(kExitRunFailed,
                    "the agent-library double " + WideToUtf8(double_) +
                        " does not exist (orvel-host expects the doubles in doubles\\ beside it)");

    static const bool handling = SetConsoleCtrlHandler(&OnControl, TRUE);
    (void)handling;  // once for all scenarios: a handler added twice would run twice
    if (!PrepareLayout(kit, *scenario, layout, options_.keepRecord, error)) {
      RemoveTemporary(layout, temporary);
      return Stop(kExitRunFailed, error);
    }
    if (!temporary || !options_.stable)
      outcome_.layout = WideToUtf8(options_.stable ? LastName(layout.root) : layout.root);
    layoutText_ = options_.stable && temporary ? "(a temporary folder)" : TextOf(outcome_.layout);

    std::wstring arguments = L"--in-layout --codepage " + std::to_wstring(options_.codePage);
    for (const auto& [set, flag] :
         {std::make_pair(options_.pretty, L" --pretty"), std::make_pair(options_.stable, L" --stable"),
          std::make_pair(options_.sources, L" --sources"),
          std::make_pair(options_.keepRecord, L" --keep-record")})
      if (set)
        arguments += flag;
    arguments += L" " + Quoted(scenarioPath);
    const bool started = Drive(layout, arguments, error);
    RemoveTemporary(layout, temporary);
    if (!started)
      return Stop(kExitRunFailed, error);
    return outcome_.Status();
  }

 private:
  int Stop(ExitStatus status, const std::string& error) {
    outcome_.failure = status;
    outcome_.error = options_.stable ? StableText(error) : error;
    return outcome_.Status();
  }

  // A message as --stable shows it: the agent folder as "<agent>", the scenario by its file name.
  std::string StableText(std::string text) const {
    text = HideFolder(text, WideToUtf8(root_));
    const std::string path = WideToUtf8(scenarioPath_);
    for (size_t at = path.empty() ? std::string::npos : text.find(path); at != std::string::npos;
         at = text.find(path, at))
      text.replace(at, path.size(), outcome_.scenarioFile);
    return text;
  }

  // A part of the text report: shown unless --json, and kept for the golden copy.
  void Show(const std::string& text) {
    transcript_ += text;
    if (!options_.json)
      WriteOut(text);
  }

  void RemoveTemporary(const LayoutPaths& layout, bool temporary) {
    if (temporary && !options_.keep)
      RemoveLayout(layout.root);
  }

  // The report's heading line of the integrator's own libraries, starting with its line break.
  std::string OwnLibrariesLine() const {
    std::string line;
    for (const auto& [own, what] :
         {std::make_pair(&server_.own, " ([server] library_path, behind the recording proxy)"),
          std::make_pair(&user_.own, " ([user] library_path)")})
      if (!own->path.empty())
        line += (line.empty() ? "\nlibraries:    " : ", ") +
                (options_.stable ? WideToUtf8(LastName(Utf8ToWideReplacing(own->path))) : own->path) + what;
    return line;
  }

  // The report's heading line of the DLLs loaded before the plug-in, starting with its line break.
  std::string PreloadedLine() const {
    std::string line;
    for (const std::string& file : outcome_.preloaded)
      line += (line.empty() ? "\npreloaded:    " : ", ") + file;
    return line;
  }

  void Handle(const Json& message) {
    const std::string type = TextMember(message, "type");
    if (type == "session") {
      outcome_.systemCodePage = MemberOrNull(message, "systemCodePage");
      if (!process_) {
        process_.reset(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                   NumberMember(message, "pid")));
        Watch(process_.get());
      }
      Show("scenario:     " + outcome_.scenarioFile + "\nplug-in:      " + TextOf(outcome_.plugin) +
           PreloadedLine() + OwnLibrariesLine() + "\nagent folder: " + layoutText_ + " (system code page " +
           std::to_string(NumberMember(message, "systemCodePage")) + ")\n" + WarningLines(outcome_));
    } else if (type == "run") {
      outcome_.runs.push_back(MemberOrNull(message, "run"));
      Show(TextMember(message, "text"));
    } else if (type == "failure") {
      outcome_.failure = kExitRunFailed;
      outcome_.error = TextMember(message, "error");
      outcome_.unfinished = MemberOrNull(message, "unfinished");
      Show(TextMember(message, "text"));
    } else if (type == "done") {
      done_ = true;
    }
  }

  // Runs the driving copy, taking in its messages until it ends; false when it cannot be started.
  bool Drive(const LayoutPaths& layout, const std::wstring& arguments, std::string& error) {
    const std::wstring name = L"\\\\.\\pipe\\orvel-host-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount());
    UniqueHandle channel(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 1 << 16, 0,
                                          nullptr));
    DWORD failure = channel ? ERROR_SUCCESS : GetLastError();
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (channel && !event)
      failure = GetLastError();
    if (!channel || !event) {
      error = "cannot create the pipe " + WideToUtf8(name) + ": " + SystemErrorText(failure);
      return false;
    }
    // Without it Ctrl-C still ends the copy, only without the log of the run it cuts short.
    UniqueHandle interrupt(CreateEventW(nullptr, TRUE, FALSE, InterruptEventName(name).c_str()));
    theInterrupt = interrupt.get();
    ChildStart how = HowToStart(layout.hostExecutable(), L"--channel " + Quoted(name) + L" " + arguments,
                                options_.codePage);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    if (!CreateProcessW(how.application.c_str(), how.commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT,
                        how.environment.empty() ? nullptr : how.environment.data(), layout.root.c_str(),
                        &startup, &created)) {
      const DWORD failure = GetLastError();
      error = "cannot start " + WideToUtf8(how.application) + ": " + SystemErrorText(failure);
      return false;
    }
    process_.reset(created.hProcess);
    UniqueHandle thread(created.hThread);
    if (how.direct)
      Watch(process_.get());

    if (Connect(channel.get(), event.get())) {
      MessageReader reader;
      char buffer[1 << 16];
      DWORD got = 0;
      while (Read(channel.get(), event.get(), buffer, sizeof buffer, got))
        for (const Json& message : reader.Add(buffer, got))
          Handle(message);
    }
    DWORD code = kExitRunFailed;
    if (process_) {
      WaitForSingleObject(process_.get(), INFINITE);
      GetExitCodeProcess(process_.get(), &code);
    }
    theChild = nullptr;
    theInterrupt = nullptr;
    if (interrupted) {
      outcome_.failure = kExitRunFailed;
      outcome_.error = "interrupted (" + interruption + ") after " + std::to_string(outcome_.runs.size()) +
                       " of " + std::to_string(outcome_.runsPlanned) + " runs";
    } else if (!done_ && !outcome_.failure) {
      char text[16];
      std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
      outcome_.failure = kExitRunFailed;
      outcome_.error = "the driving copy of orvel-host ended before the runs were done" +
                       (process_ ? std::string(" (exit code ") + text + ")" : std::string());
    }
    return true;
  }

  // Waits until the copy opens the pipe: at most a minute, less when the copy ends first or on Ctrl-C.
  bool Connect(HANDLE channel, HANDLE event) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    // The copy may open the pipe between its creation and this call, which then reports
    // ERROR_PIPE_CONNECTED; that is a success.
    if (ConnectNamedPipe(channel, &overlapped) || GetLastError() == ERROR_PIPE_CONNECTED)
      return true;
    if (GetLastError() != ERROR_IO_PENDING)
      return false;
    // 600 steps of 100 ms make the minute, and Ctrl-C is noticed within about one step.
    for (int waited = 0; waited < 60000 && !interrupted; waited += 100) {
      if (WaitForSingleObject(event, 100) == WAIT_OBJECT_0)
        return true;
      if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0)
        break;
    }
    CancelIo(channel);
    return false;
  }

  // Waits for the next bytes, at most `size`; false when the writing end is closed, on an error or
  // for an empty read.
  static bool Read(HANDLE channel, HANDLE event, char* buffer, DWORD size, DWORD& got) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    ResetEvent(event);
    if (!ReadFile(channel, buffer, size, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING)
      return false;
    return GetOverlappedResult(channel, &overlapped, &got, TRUE) && got > 0;
  }

  // Lets Ctrl-C end the copy from now on.
  static void Watch(HANDLE process) {
    theChild = process;
    if (interrupted && process != nullptr)
      TerminateProcess(process, kExitRunFailed);
  }

  const Options& options_;
  const std::wstring scenario_;
  std::string& transcript_;
  UniqueHandle process_;  // the driving copy, once known
  Outcome outcome_;
  std::string layoutText_;
  std::wstring root_;          // the agent folder, once chosen
  std::wstring scenarioPath_;  // the scenario file, in full
  Server server_;              // the scenario's, for the heading
  UserLookup user_;
  bool done_ = false;
};

}  // namespace

Outcome RunScenario(const Options& options, const std::wstring& scenario, std::string& transcript) {
  Launcher launcher(options, scenario, transcript);
  launcher.Run();
  return launcher.Result();
}

bool Interrupted() {
  return interrupted;
}

// Compares the scenario's report with its golden copy, or writes it with --update-golden.
GoldenResult CheckGolden(const Options& options, const Outcome& outcome, const std::string& report) {
  const std::string name = GoldenFileName(outcome.scenarioFile);
  const std::wstring path = FullPath(options.golden) + L"\\" + Utf8ToWideReplacing(name);
  if (options.updateGolden) {
    GoldenResult result;
    result.file = name;
    result.written = MakeFolders(FullPath(options.golden)) && WriteWholeFile(path, report);
    if (!result.written)
      WriteErr("orvel-host: cannot write the golden copy " + WideToUtf8(path) + ": " +
               SystemErrorText(GetLastError()) + "\n");
    return result;
  }
  return CompareGolden(name, FileExists(path) ? ReadWholeFile(path) : std::nullopt, report);
}

int Launch(const Options& options) {
  std::vector<std::wstring> files;
  std::string error;
  if (!ExpandScenarios(options.scenarios, files, error)) {
    Outcome unusable;
    unusable.failure = kExitScenarioError;
    unusable.error = error;
    return Finish(unusable, options.json);
  }
  // One scenario file is reported as before, not as a batch of one.
  const bool batch = files.size() != 1 || files.front() != options.scenarios.front();
  std::vector<Outcome> outcomes;
  for (const std::wstring& file : files) {
    if (Interrupted())
      break;
    std::string report;
    outcomes.push_back(RunScenario(options, file, report));
    Outcome& outcome = outcomes.back();
    const std::string errorLine =
        outcome.failure ? "orvel-host: " + (batch ? outcome.scenarioFile + ": " : "") + outcome.error + "\n"
                        : std::string();
    if (!options.golden.empty()) {
      // The golden copy is the text report as it stands before the comparison's own verdict.
      report += errorLine;
      if (outcome.Status() != kExitScenarioError)
        report += SummaryLine(outcome);
      outcome.golden = CheckGolden(options, outcome, report);
      if (!options.json)
        WriteOut("\n" + GoldenLine(*outcome.golden));
    }
    if (!batch)
      break;
    WriteErr(errorLine);
    if (!options.json)
      WriteOut(outcome.Status() == kExitScenarioError
                   ? "\n== scenario_error (exit 2): " + outcome.scenarioFile + ": " +
                         RepairedUtf8(outcome.error) + "\n"
                   : SummaryLine(outcome));
  }
  const ExitStatus status = batch ? WorstStatus(outcomes) : outcomes.front().Status();
  if (!batch)
    Finish(outcomes.front(), options.json);
  else
    WriteOut(options.json ? RenderBatchJson(outcomes, static_cast<int>(files.size()))
                          : BatchSummaryLine(outcomes, static_cast<int>(files.size())));
  if (!options.junit.empty() && !WriteWholeFile(FullPath(options.junit), RenderJUnit(outcomes))) {
    WriteErr("orvel-host: cannot write the JUnit report " + WideToUtf8(FullPath(options.junit)) + ": " +
             SystemErrorText(GetLastError()) + "\n");
    return std::max<int>(status, kExitRunFailed);
  }
  return status;
}

// Errors go to standard error, the report to standard output. JSON is written for every outcome;
// the summary line is left out for a scenario error.
int Finish(const Outcome& outcome, bool json) {
  const ExitStatus status = outcome.Status();
  if (outcome.failure)
    WriteErr("orvel-host: " + outcome.error + "\n");
  if (json)
    WriteOut(RenderOutcomeJson(outcome));
  else if (status != kExitScenarioError)
    WriteOut(SummaryLine(outcome));
  return status;
}

}  // namespace orvel::sim
