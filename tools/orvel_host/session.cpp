#include "tools/orvel_host/session.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <tuple>
#include <vector>

#include "platform/win32/unique_resource.h"
#include "reregist/record_file.h"
#include "tools/host_support/host_view.h"
#include "tools/host_support/scripted_message.h"
#include "tools/orvel_host/win_text.h"

namespace orvel::sim {
namespace {

using namespace hostview;
using Clock = std::chrono::steady_clock;

constexpr unsigned int kBusHandoverId = 0xFF000001;
constexpr unsigned int kPolicyId = 0x201C5;

using platform::win32::UniqueFind;

uint32_t MillisecondsSince(Clock::time_point start) {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::u16string Wide16(const std::string& utf8) {
  const std::wstring wide = Utf8ToWideReplacing(utf8);
  return std::u16string(wide.begin(), wide.end());
}

MessageScript ExecuteScript(const Scenario& scenario) {
  MessageBuilder builder = MessageBuilder::Execute();
  builder.FunctionId(scenario.functionId);
  for (const auto& [name, value] : scenario.attributes)
    builder.Attribute(Wide16(name), Wide16(value));
  if (scenario.params) {
    builder.Node();
    for (const auto& [name, value] : *scenario.params)
      builder.Parameter(Wide16(name), Wide16(value));
  }
  return builder.Script();
}

// "<library>-<what>-<n>.bin"; false for a name of another form.
bool ParseReceivedName(const std::string& name, ReceivedFile& file) {
  const std::string suffix = ".bin";
  if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string stem = name.substr(0, name.size() - suffix.size());
  const size_t first = stem.find('-');
  const size_t last = stem.rfind('-');
  if (first == std::string::npos || first == last)
    return false;
  file.library = stem.substr(0, first);
  file.what = stem.substr(first + 1, last - first - 1);
  file.number = std::atoi(stem.c_str() + last + 1);
  return file.number > 0;
}

// The received files in `folder` that `seen` does not hold yet; adds them to it.
void CollectReceived(const std::wstring& folder,
                     std::set<std::wstring>& seen,
                     std::vector<ReceivedFile>& out) {
  WIN32_FIND_DATAW found;
  UniqueFind search(FindFirstFileW((folder + L"\\*.bin").c_str(), &found));
  if (!search)
    return;
  do {
    const std::wstring path = folder + L"\\" + found.cFileName;
    ReceivedFile file;
    if (!seen.insert(path).second || !ParseReceivedName(WideToUtf8(std::wstring(found.cFileName)), file))
      continue;
    file.bytes = ReadWholeFile(path).value_or(std::string());
    out.push_back(std::move(file));
  } while (FindNextFileW(search.get(), &found));
}

// How many received files of `folder` start with `prefix`.
int CountReceived(const std::wstring& folder, const std::wstring& prefix) {
  WIN32_FIND_DATAW found;
  UniqueFind search(FindFirstFileW((folder + L"\\" + prefix + L"*.bin").c_str(), &found));
  int count = 0;
  if (search)
    do
      ++count;
    while (FindNextFileW(search.get(), &found));
  return count;
}

std::vector<std::pair<std::string, std::string>> ReadRecord(const std::wstring& path) {
  std::vector<wchar_t> buffer(1 << 16, L'\0');
  const DWORD length = GetPrivateProfileSectionW(AgentName(reregist::kRecordSection).c_str(), buffer.data(),
                                                 static_cast<DWORD>(buffer.size()), path.c_str());
  std::vector<std::pair<std::string, std::string>> record;
  for (DWORD start = 0; start < length;) {
    const std::wstring entry(buffer.data() + start);
    start += static_cast<DWORD>(entry.size()) + 1;
    if (entry.empty())
      break;
    const size_t equals = entry.find(L'=');
    record.emplace_back(WideToUtf8(entry.substr(0, equals)),
                        equals == std::wstring::npos ? std::string() : WideToUtf8(entry.substr(equals + 1)));
  }
  return record;
}

int32_t Deliver(void* policy, MessageScript script) {
  ScriptedMessage message(std::move(script));
  return Call<int32_t>(policy, kHandleMessage, static_cast<void*>(message.AsHostMessage()));
}

void WritePresetRecord(const Scenario& scenario, const LayoutPaths& layout) {
  for (const auto& [key, value] : scenario.record)
    WritePrivateProfileStringW(AgentName(reregist::kRecordSection).c_str(), Utf8ToWideReplacing(key).c_str(),
                               RecordValue(key, value).c_str(), layout.record().c_str());
}

// Loads the scenario's [host] preload DLLs in their order, as another product's code in the agent's process
// would have loaded them before the agent loads the plug-in.
bool LoadPreloaded(const Scenario& scenario,
                   const LayoutPaths& layout,
                   CallWatchdog& watchdog,
                   std::vector<platform::win32::UniqueModule>& preloaded,
                   std::string& error) {
  for (const std::wstring& file : PreloadedFiles(scenario, layout)) {
    {
      CallWatchdog::Call call(watchdog, "LoadLibrary of the preloaded " + WideToUtf8(file));
      preloaded.emplace_back(LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    }
    if (!preloaded.back()) {
      error = "cannot load the preloaded DLL " + WideToUtf8(file) + ": " + SystemErrorText(GetLastError());
      return false;
    }
  }
  return true;
}

// The loaded plug-in, its bus already handed over.
struct SessionPlugin {
  platform::win32::UniqueModule module;
  CreateFunPluginFn create = nullptr;
};

// Loads the plug-in, makes its bus-handover object and hands it the host's bus function.
bool LoadPlugin(const Scenario& scenario,
                const LayoutPaths& layout,
                CallWatchdog& watchdog,
                SessionPlugin& plugin,
                std::string& error) {
  DWORD loadFailure = ERROR_SUCCESS;
  {
    CallWatchdog::Call call(watchdog, "LoadLibrary of the plug-in (its DllMain)");
    plugin.module.reset(LoadLibraryExW(layout.plugin().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    // Read before the watchdog's own calls at the end of this block can change it.
    if (!plugin.module)
      loadFailure = GetLastError();
  }
  if (!plugin.module) {
    error = "cannot load the plug-in " + WideToUtf8(layout.plugin()) + ": " + SystemErrorText(loadFailure);
    return false;
  }
  plugin.create = reinterpret_cast<CreateFunPluginFn>(
      reinterpret_cast<void*>(GetProcAddress(plugin.module.get(), "CreateFunPlugin")));
  if (plugin.create == nullptr) {
    error = "the plug-in " + WideToUtf8(layout.plugin()) + " has no export CreateFunPlugin";
    return false;
  }
  void* handover = nullptr;
  {
    CallWatchdog::Call call(watchdog, "CreateFunPlugin(0xFF000001)");
    handover = plugin.create(kBusHandoverId);
  }
  if (handover == nullptr) {
    error = "CreateFunPlugin(0xFF000001) gave no bus-handover object";
    return false;
  }
  SimulatorBus& bus = SimulatorBus::Instance();
  bus.SetNotifyResult(scenario.host.notifyResult);
  {
    CallWatchdog::Call call(watchdog, "SetMainBusCall on the bus-handover object");
    Call<void>(handover, kSetMainBusCall, bus.Function());
  }
  return true;
}

// One run on a fresh policy object: open, execute, the wait for the run's end, close and release, with
// the run's end and timings in `run`.
bool DriveRun(const Scenario& runScenario,
              const LayoutPaths& layout,
              const SessionPlugin& plugin,
              CallWatchdog& watchdog,
              RunReport& run,
              std::string& error) {
  const std::string inRun = " in run " + std::to_string(run.number);
  void* policy = nullptr;
  {
    CallWatchdog::Call call(watchdog, "CreateFunPlugin(0x201C5)" + inRun);
    policy = plugin.create(kPolicyId);
  }
  if (policy == nullptr) {
    error = "CreateFunPlugin(0x201C5) gave no policy object" + inRun;
    return false;
  }
  SimulatorBus& bus = SimulatorBus::Instance();
  bus.StartRun();
  const Clock::time_point started = Clock::now();
  {
    CallWatchdog::Call call(watchdog, "HandleMessage(open)" + inRun);
    Deliver(policy, MessageBuilder::Open().Script());
  }
  {
    CallWatchdog::Call call(watchdog, "HandleMessage(execute)" + inRun);
    Deliver(policy, ExecuteScript(runScenario));
  }
  run.end = bus.WaitForRunEnd(runScenario.EffectiveQuietMs(), runScenario.host.waitMs);
  run.runMs = MillisecondsSince(started);
  // With a scripted delay the double records each return of SendRequest; fewer returns than requests
  // means the run ended while the plug-in still waited for the server.
  run.requestPending = CountReceived(layout.root + L"\\received", L"kelmRegist-request-") >
                       CountReceived(layout.root + L"\\received", L"kelmRegist-returned-");
  const Clock::time_point closing = Clock::now();
  {
    CallWatchdog::Call call(watchdog, "HandleMessage(close)" + inRun);
    Deliver(policy, MessageBuilder::Close().Script());
  }
  run.closeMs = MillisecondsSince(closing);
  {
    CallWatchdog::Call call(watchdog, "Release of the policy object" + inRun);
    Call<int32_t>(policy, kRelease);
  }
  return true;
}

// What the run left: its bus events, the files the doubles received (those not seen before) and the
// record.
void CollectRunResults(const LayoutPaths& layout, std::set<std::wstring>& seen, RunReport& run) {
  run.events = SimulatorBus::Instance().TakeEvents();
  CollectReceived(layout.root + L"\\received", seen, run.received);
  CollectReceived(layout.vesk() + L"\\received", seen, run.received);
  std::sort(run.received.begin(), run.received.end(), [](const ReceivedFile& a, const ReceivedFile& b) {
    return std::tie(a.library, a.what, a.number) < std::tie(b.library, b.what, b.number);
  });
  run.record = ReadRecord(layout.record());
}

}  // namespace

std::vector<ReceivedFile> AllReceived(const LayoutPaths& layout) {
  std::set<std::wstring> seen;
  std::vector<ReceivedFile> files;
  CollectReceived(layout.root + L"\\received", seen, files);
  CollectReceived(layout.vesk() + L"\\received", seen, files);
  return files;
}

std::wstring RecordValue(const std::string& key, const std::string& value) {
  if (key != "time" || value != "now")
    return Utf8ToWideReplacing(value);
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::u16string stamp = reregist::FormatTimeStamp(
      platform::LocalDateTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond});
  return AgentName(stamp.c_str());
}

bool RunSession(const Scenario& scenario,
                const LayoutPaths& layout,
                const SessionSettings& settings,
                CallWatchdog& watchdog,
                const std::function<void(RunReport&&)>& finished,
                std::string& error) {
  // Wine's explorer.exe, the console user's shell that the domain-account mode looks for, lives only while
  // some process uses the desktop: this one does, for the whole session.
  GetDesktopWindow();

  if (!(settings.keepRecord && FileExists(layout.record())))
    WritePresetRecord(scenario, layout);
  // Declared before the plug-in, so that they stay until it is gone.
  std::vector<platform::win32::UniqueModule> preloaded;
  if (!LoadPreloaded(scenario, layout, watchdog, preloaded, error))
    return false;
  SessionPlugin plugin;
  if (!LoadPlugin(scenario, layout, watchdog, plugin, error))
    return false;

  std::set<std::wstring> seen;
  for (int number = 1; number <= scenario.host.runs; ++number) {
    const Scenario runScenario = scenario.ForRun(number);
    if (number > 1 && scenario.LibrariesChangeAt(number))
      RewriteDoubleScripts(runScenario, layout);
    RunReport run;
    run.number = number;
    if (!DriveRun(runScenario, layout, plugin, watchdog, run, error))
      return false;
    CollectRunResults(layout, seen, run);
    finished(std::move(run));
  }
  {
    CallWatchdog::Call call(watchdog, "FreeLibrary of the plug-in (its DllMain)");
    plugin.module.reset();
  }
  return true;
}

}  // namespace orvel::sim
