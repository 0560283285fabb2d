#include "tools/orvel_host/driver.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "platform/win32/unique_resource.h"
#include "tools/orvel_host/agent_folder_text.h"
#include "tools/orvel_host/channel.h"
#include "tools/orvel_host/expectations.h"
#include "tools/orvel_host/interruption.h"
#include "tools/orvel_host/outcome.h"
#include "tools/orvel_host/scenario_file.h"
#include "tools/orvel_host/session.h"
#include "tools/orvel_host/simulator_bus.h"
#include "tools/orvel_host/win_text.h"

namespace orvel::sim {
namespace {

// What a failure report needs from the session in progress.
struct Progress {
  CallWatchdog* watchdog = nullptr;  // while the runs go on
  LayoutPaths layout;
  std::mutex reportedMutex;
  std::set<std::tuple<std::string, std::string, int>> reported;  // the received files of finished runs
  OutputOptions output;
  std::wstring hiddenFolder;  // under --stable: the agent folder, which the texts show as "<agent>"
  // The integrator's own libraries in the layout, with their names as the scenario gives them.
  bool ownRegistration = false;
  bool ownUserLookup = false;
  std::wstring ownRegistrationName;
  std::wstring ownUserLookupName;
  int runs = 0;
  // Atomic because Fail may read it on the watchdog's thread.
  std::atomic<int> finished{0};
};
Progress progress;

std::u16string Folder16() {
  return std::u16string(progress.hiddenFolder.begin(), progress.hiddenFolder.end());
}

// The log of the run the failure cut short, so that one sees what the plug-in did before it hung or
// crashed; null between runs.
Json UnfinishedRun(std::string& text) {
  const int number = progress.finished + 1;
  if (progress.watchdog == nullptr || number > progress.runs)
    return Json();
  std::vector<BusEvent> events = SimulatorBus::Instance().TakeEvents();
  HideFolder(events, Folder16());
  // The calls into the agent's libraries so far: what the doubles received that no finished run showed.
  std::vector<ReceivedFile> received;
  {
    std::lock_guard<std::mutex> lock(progress.reportedMutex);
    for (ReceivedFile& file : AllReceived(progress.layout))
      if (!progress.reported.count({file.library, file.what, file.number}))
        received.push_back(std::move(file));
  }
  std::sort(received.begin(), received.end(), [](const ReceivedFile& a, const ReceivedFile& b) {
    return std::tie(a.library, a.what, a.number) < std::tie(b.library, b.what, b.number);
  });
  Json unfinished = Json::object();
  unfinished["run"] = number;
  AddEventsJson(unfinished, events, progress.output);
  Json& calls = unfinished["received"] = Json::array();
  for (const ReceivedFile& file : received)
    calls.push_back(ReceivedJson(file, progress.output));
  text = "\n== run " + std::to_string(number) + " of " + std::to_string(progress.runs) +
         " did not finish; its " + EventsHeading(progress.output).replace(0, 3, "log so far") +
         RenderEventsText(events, progress.output);
  if (!received.empty())
    text += "received so far:\n" + RenderReceivedLines(received);
  return unfinished;
}

[[noreturn]] void Fail(const std::string& error) {
  Json message = Json::object();
  message["type"] = "failure";
  message["error"] = HideFolder(error, WideToUtf8(progress.hiddenFolder));
  std::string text;
  message["unfinished"] = UnfinishedRun(text);
  message["text"] = text;
  SendToLauncher(message);
  // Nothing may outlive the report: a hung or crashed plug-in's threads end with the process.
  TerminateProcess(GetCurrentProcess(), kExitRunFailed);
  ExitProcess(kExitRunFailed);
}

// The file of the module `address` lies in; empty for none.
std::wstring ModuleOf(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module))
    return {};
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  return std::wstring(path, length);
}

bool SameFile(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// A crash inside one of the integrator's own libraries is theirs, not the plug-in's: the call the proxy
// was forwarding, or the library the faulting code lies in. Empty when it is neither.
std::string OwnLibraryCrash(const EXCEPTION_RECORD& record, const std::string& code) {
  const LayoutPaths& layout = progress.layout;
  std::string call;
  if (progress.ownRegistration) {
    using ProxyCallFn = const char*(__cdecl*)();
    const HMODULE proxy = GetModuleHandleW(layout.registLibrary().c_str());
    const auto current =
        proxy == nullptr
            ? nullptr
            : reinterpret_cast<ProxyCallFn>(reinterpret_cast<void*>(GetProcAddress(proxy, "OrvelProxyCall")));
    const char* name = current != nullptr ? current() : nullptr;
    if (name != nullptr)
      call = name;
  }
  const std::wstring module = ModuleOf(record.ExceptionAddress);
  if (progress.ownRegistration && (!call.empty() || SameFile(module, layout.ownRegistLibrary())))
    return "the registration library " + WideToUtf8(progress.ownRegistrationName) +
           " ([server] library_path) crashed (exception " + code + ")" +
           (call.empty() ? std::string() : " in " + call);
  if (progress.ownUserLookup && SameFile(module, layout.userLookupLibrary()))
    return "the user-lookup library " + WideToUtf8(progress.ownUserLookupName) +
           " ([user] library_path) crashed (exception " + code + ")";
  return {};
}

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX",
                static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode));
  const std::string own = OwnLibraryCrash(*exception->ExceptionRecord, code);
  if (!own.empty())
    Fail(own);
  const std::string call = progress.watchdog != nullptr ? progress.watchdog->CurrentCall() : std::string();
  Fail(std::string("the plug-in crashed (exception ") + code + ") " +
       (call.empty() ? "on one of its own threads" : "during " + call));
}

}  // namespace

int Drive(const Options& options) {
  // Ctrl-C is for the starting copy to handle: it ends this one and reports what was finished.
  SetConsoleCtrlHandler(nullptr, TRUE);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);

  if (!options.channel.empty() && !OpenChannel(options.channel)) {
    const DWORD failure = GetLastError();
    WriteErr("orvel-host: cannot open the channel " + WideToUtf8(options.channel) + ": " +
             SystemErrorText(failure) + "\n");
    return kExitRunFailed;
  }
  // The starting copy's request to stop: Ctrl-C or a signal there (interruption.h).
  static platform::win32::UniqueHandle interrupt;
  if (!options.channel.empty())
    interrupt.reset(OpenEventW(SYNCHRONIZE, FALSE, InterruptEventName(options.channel).c_str()));
  if (interrupt)
    std::thread([] {
      if (WaitForSingleObject(interrupt.get(), INFINITE) == WAIT_OBJECT_0)
        Fail("interrupted");
    }).detach();
  std::string error;
  const std::optional<Scenario> scenario = LoadScenario(options.scenarios.front(), error);
  if (!scenario)
    Fail(error);
  const LayoutPaths layout{FolderOf(OwnExecutable())};
  progress.layout = layout;
  progress.ownRegistration = !scenario->server.own.path.empty();
  progress.ownUserLookup = !scenario->user.own.path.empty();
  progress.ownRegistrationName = Utf8ToWideReplacing(scenario->server.own.path);
  progress.ownUserLookupName = Utf8ToWideReplacing(scenario->user.own.path);
  if (options.stable)
    progress.hiddenFolder = layout.root;
  Json session = Json::object();
  session["type"] = "session";
  session["systemCodePage"] = static_cast<unsigned>(GetACP());
  session["pid"] = static_cast<unsigned>(GetCurrentProcessId());
  SendToLauncher(session);
  if (GetACP() != options.codePage)
    Fail("the runs see the system code page " + std::to_string(GetACP()) + ", not " +
         std::to_string(options.codePage) +
         " (Wine takes it from LANG and LC_ALL; is the locale generated? " +
         "scripts/install-deps generates it)");

  const uint32_t timeoutMs = scenario->host.callTimeoutMs;
  CallWatchdog watchdog(timeoutMs, [timeoutMs](const std::string& call) {
    Fail("the plug-in did not return from " + call + " within " + std::to_string(timeoutMs) +
         " ms ([host] call_timeout_ms)");
  });
  OutputOptions output;
  output.pretty = options.pretty;
  output.stable = options.stable;
  output.sources = options.sources;
  progress.output = output;
  progress.runs = scenario->host.runs;
  progress.watchdog = &watchdog;
  SetUnhandledExceptionFilter(&ReportCrash);
  SessionSettings settings;
  settings.keepRecord = options.keepRecord;
  const auto finished = [&](RunReport&& run) {
    {
      std::lock_guard<std::mutex> lock(progress.reportedMutex);
      for (const ReceivedFile& file : run.received)
        progress.reported.insert({file.library, file.what, file.number});
    }
    const Scenario runScenario = scenario->ForRun(run.number);
    HideFolder(run.events, Folder16());
    HideFolder(run.record, WideToUtf8(progress.hiddenFolder));
    const auto expected = scenario->expectations.find(run.number);
    if (expected != scenario->expectations.end())
      run.expectations = CheckExpectations(expected->second, run, GetACP());
    Json message = Json::object();
    message["type"] = "run";
    message["run"] = RenderRunJson(run, runScenario, output);
    message["text"] = RenderRunText(run, runScenario, output);
    SendToLauncher(message);
    ++progress.finished;
    // A call the proxy could not forward is the library's failure, not the plug-in's: the run is shown,
    // the session ends.
    for (const ReceivedFile& file : run.received)
      if (file.library == "kelmRegist" && file.what == "proxy_error")
        Fail(file.bytes + " (" + WideToUtf8(progress.ownRegistrationName) + ", [server] library_path)");
  };
  const bool ran = RunSession(*scenario, layout, settings, watchdog, finished, error);
  progress.watchdog = nullptr;
  if (!ran)
    Fail(error);
  Json done = Json::object();
  done["type"] = "done";
  SendToLauncher(done);
  return kExitOk;
}

}  // namespace orvel::sim
