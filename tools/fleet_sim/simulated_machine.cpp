/*
 * Answers the plug-in's platform calls for one endpoint out of memory: profile files sit in a map,
 * processes and sessions are fixed, and time is a millisecond counter. An opened library yields
 * plain function pointers that carry no object, so they find their machine through a thread-local
 * pointer, and a MachineScope must be alive on the thread before an export is called. Requests
 * then pass through Registration::SendRequest, which counts them into the tally under their
 * sending time. User changes, outages and refused writes take effect at the next call that looks
 * at them.
 */
#include "tools/fleet_sim/simulated_machine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/c_time.h"
#include "platform/path_rules.h"
#include "reregist/agent_layout.h"
#include "reregist/record_file.h"
#include "tools/fleet_sim/fixed_zone.h"

namespace orvel::fleet {
namespace {

constexpr char16_t kAgentFolder[] = u"C:\\Agent";
constexpr char16_t kExecutablePath[] = u"C:\\Agent\\agent.exe";
constexpr uint32_t kConsoleSession = 1;
// ProcessSnapshot, SessionOfProcess and ProcessOwner have to agree on these ids: a process added
// to the snapshot needs a branch in the other two, or they fail for it.
constexpr uint32_t kSystemProcess = 4;
constexpr uint32_t kExplorerProcess = 1000;
// What the registration library reports while the server is down.
constexpr int32_t kOutageStatus = 503;
// What a write of a record that cannot be written meets: a read-only file (ERROR_ACCESS_DENIED).
constexpr uint32_t kWriteRefused = 5;
// What the worker sees of a request still waiting when the span ends.
constexpr int32_t kNoAnswerStatus = 504;

// Null until a MachineScope sets it, and the exports dereference it unchecked. Being per thread,
// it lets several threads each run a machine of their own.
thread_local SimulatedMachine* currentMachine = nullptr;

// Narrows unit by unit, which is right for ASCII text alone; CurrentUser() yields just letters,
// digits and a hyphen.
std::string Ascii(const std::u16string& text) {
  return std::string(text.begin(), text.end());
}

// A library of the agent: a few named exports.
class ExportTable final : public platform::Library {
 public:
  // The names are kept as pointers, not copied, so they must outlive the table.
  explicit ExportTable(std::vector<std::pair<const char*, void*>> exports) : exports_(std::move(exports)) {}
  platform::Result<void*> FindExport(const char* name) const override {
    for (const auto& [exportName, address] : exports_) {
      if (std::strcmp(exportName, name) == 0)
        return address;
    }
    return platform::Failure{"GetProcAddress", 127};
  }

 private:
  std::vector<std::pair<const char*, void*>> exports_;
};

// The machine's folders are the agent's and its vesk folder: a profile file anywhere else is below a
// missing folder, which the profile functions cannot write.
bool InMachineFolder(const std::u16string& file) {
  // "C:\Agent\x.ini" gives the folder "C:\Agent"; a name without a backslash gives an empty folder
  // and is refused. The comparison is exact, so a folder in other letter case counts as outside.
  const size_t slash = file.rfind(u'\\');
  const std::u16string folder = slash == std::u16string::npos ? std::u16string() : file.substr(0, slash);
  return folder == kAgentFolder || folder == std::u16string(kAgentFolder) + u"\\" + reregist::kVeskFolderName;
}

}  // namespace

// The agent libraries' C exports, bound to the calling thread's current machine.
struct MachineExports {
  // The caller gets a pointer to a member of the machine: it owns nothing and may use it no longer
  // than the machine lives.
  static reregist::RegistInterface* ORVEL_CDECL CreateRegistInterface(int32_t*) {
    return &currentMachine->registration_;
  }
  static int32_t ORVEL_CDECL SendReRegInfo(const char*, int32_t) {
    currentMachine->tally_.CountDelivery(currentMachine->nowMs_);
    return 1;
  }
  static int ORVEL_CDECL GetCurrentUser(char* buffer) {
    const std::string number = currentMachine->EmployeeNumber();
    // The count includes the terminating zero: "E7-0" copies 5 bytes. The cap of 512 is far above
    // what a letter, two numbers and a hyphen can need.
    std::memcpy(buffer, number.c_str(), std::min<size_t>(number.size() + 1, 512));
    return 1;
  }
};

int64_t PushStartMoment() {
  // In seconds, 9 * 3600 = 32400 past local midnight, whereas the machine's own clock counts
  // milliseconds from this moment.
  return LocalMidnightOf(2027, 1, 4) + 9 * 3600;
}

// The outages and the tally are held by reference, so both must outlive the machine.
SimulatedMachine::SimulatedMachine(int64_t endpointIndex,
                                   bool employeeNumberMode,
                                   const std::vector<Outage>& outages,
                                   LoadTally& tally)
    : NativePlatform(65001),
      endpointIndex_(endpointIndex),
      employeeNumberMode_(employeeNumberMode),
      outages_(outages),
      tally_(tally) {}

bool SimulatedMachine::ServerDown() const {
  for (const Outage& outage : outages_) {
    // The end is exclusive: an outage from 60000 to 120000 covers 119999, but at 120000 the server
    // answers again.
    if (nowMs_ >= outage.StartMs() && nowMs_ < outage.EndMs())
      return true;
  }
  return false;
}

std::u16string SimulatedMachine::CurrentUser() const {
  std::string name = "user" + std::to_string(endpointIndex_);
  // The first user has no suffix: endpoint 7 starts as "user7" and becomes "user7-1" after one
  // ChangeUser(). EmployeeNumber() carries the generation from the start, "E7-0" and then "E7-1".
  if (userGeneration_ > 0)
    name += "-" + std::to_string(userGeneration_);
  return std::u16string(name.begin(), name.end());
}

std::string SimulatedMachine::EmployeeNumber() const {
  return "E" + std::to_string(endpointIndex_) + "-" + std::to_string(userGeneration_);
}

std::string SimulatedMachine::AnswerForCurrentUser() const {
  const std::string id = employeeNumberMode_ ? EmployeeNumber() : Ascii(CurrentUser());
  // The id goes into the JSON unescaped, which holds as long as the identities contain no quote or
  // backslash.
  const std::string user = "{\"name\":\"" + id + "\",\"tel\":\"+86 10 5550 0100\",\"email\":\"" + id +
                           "@example.com\",\"orgPath\":\"HQ/Sales\",\"workId\":\"" + id + "\"}";
  return employeeNumberMode_ ? "{\"user\":" + user + "}" : "{\"user\":[" + user + "]}";
}

int32_t SimulatedMachine::Registration::SendRequest(const char*,
                                                    const char*,
                                                    char** answer,
                                                    int32_t* value,
                                                    const char*) {
  *value = 0;
  // Taken before the hold, which moves the clock: a request sent at 1000 and answered at 6000 must
  // be counted at 1000.
  const int64_t sentMs = machine_.nowMs_;
  // The outage is checked at the sending moment only. A request already held when an outage begins
  // still ends as the hold says, and one sent during an outage never enters the hold.
  if (machine_.ServerDown()) {
    machine_.tally_.CountRequest(sentMs, RequestOutcome::kFailed);
    *answer = nullptr;
    return kOutageStatus;
  }
  const RequestOutcome outcome = machine_.holdRequest_ ? machine_.holdRequest_() : RequestOutcome::kSucceeded;
  machine_.tally_.CountRequest(sentMs, outcome);
  if (outcome == RequestOutcome::kUnanswered) {
    // The span ended first: what the answer would have been no longer matters.
    *answer = nullptr;
    return kNoAnswerStatus;
  }
  // A worker that was given up on gets its answer too, late; its guard refuses what it would do with it.
  answer_ = machine_.AnswerForCurrentUser();
  *answer = answer_.data();
  // The text was built after the hold, so it names whoever uses the machine by then. The pointer
  // leads into answer_, so it is valid until the next answered request replaces the text, and the
  // caller must not free it.
  return 0;
}

std::u16string SimulatedMachine::RecordValue(const std::u16string& key) const {
  const auto file = profiles_.find(reregist::RecordPathIn(kAgentFolder));
  if (file == profiles_.end())
    return {};
  // A missing file, a missing key and an empty value all come back as the same empty string.
  return platform::native::StoredProfileValue(file->second, reregist::kRecordSection, key).value_or(u"");
}

// Replaces the whole file and passes by both the folder check and the write refusal, so a record
// can be planted even after RefuseProfileWrites().
void SimulatedMachine::SetProfileFile(const std::u16string& path, platform::native::ProfileFile file) {
  profiles_[path] = std::move(file);
}

platform::Result<std::u16string> SimulatedMachine::ExecutablePath() {
  return std::u16string(kExecutablePath);
}

platform::Result<void> SimulatedMachine::ChangeCurrentDirectory(const std::u16string&) {
  return {};
}

platform::Result<std::unique_ptr<platform::Library>> SimulatedMachine::OpenLibrary(
    const std::u16string& path) {
  // Checked before the names, so a relative path fails with a different code than an unknown full
  // path does.
  if (!platform::IsFullyQualifiedPath(path))
    return platform::Failure{"LoadLibraryExW", 161};
  if (path == reregist::RegistLibraryPathIn(kAgentFolder)) {
    // Each opening makes a new table, but the exports act on the thread's current machine at the
    // time of the call, not on the machine that opened the library.
    return std::unique_ptr<platform::Library>(
        std::make_unique<ExportTable>(std::vector<std::pair<const char*, void*>>{
            {reregist::kCreateRegistInterfaceExport,
             reinterpret_cast<void*>(&MachineExports::CreateRegistInterface)},
            {reregist::kSendReRegInfoExport, reinterpret_cast<void*>(&MachineExports::SendReRegInfo)}}));
  }
  if (path == reregist::UserLookupLibraryPathIn(kAgentFolder)) {
    return std::unique_ptr<platform::Library>(
        std::make_unique<ExportTable>(std::vector<std::pair<const char*, void*>>{
            {"nax_get_current_user2", reinterpret_cast<void*>(&MachineExports::GetCurrentUser)}}));
  }
  return platform::Failure{"LoadLibraryExW", 126};
}

platform::Result<std::u16string> SimulatedMachine::ReadProfileString(const std::u16string& file,
                                                                     const std::u16string& section,
                                                                     const std::u16string& key,
                                                                     uint32_t capacity) {
  // Looked up with find, since operator[] would create the file by reading it. A missing file
  // reads as an empty string, not as a failure.
  const auto found = profiles_.find(file);
  if (found == profiles_.end())
    return std::u16string();
  return platform::native::ReadProfileValue(found->second, section, key, capacity);
}

platform::Result<void> SimulatedMachine::WriteProfileString(const std::u16string& file,
                                                            const std::u16string& section,
                                                            const std::u16string& key,
                                                            const std::u16string& value) {
  // The folder is checked first, so a path outside the machine's folders reports 3 even while
  // writes are refused.
  if (!InMachineFolder(file))
    return platform::Failure{"WritePrivateProfileStringW", 3};
  if (writesRefused_)
    return platform::Failure{"WritePrivateProfileStringW", kWriteRefused};
  // The first write creates the file through operator[]. This must stay behind both checks, or a
  // refused write would leave an empty file in the map.
  platform::native::WriteProfileValue(profiles_[file], section, key, value);
  return {};
}

platform::Result<void> SimulatedMachine::WriteProfileSection(
    const std::u16string& file,
    const std::u16string& section,
    const std::vector<platform::ProfileEntry>& entries) {
  if (!InMachineFolder(file))
    return platform::Failure{"WritePrivateProfileSectionW", 3};
  if (writesRefused_)
    return platform::Failure{"WritePrivateProfileSectionW", kWriteRefused};
  platform::native::ReplaceProfileSection(profiles_[file], section, entries);
  return {};
}

platform::Result<std::vector<std::u16string>> SimulatedMachine::ProfileSectionNames(
    const std::u16string& file) {
  const auto found = profiles_.find(file);
  if (found == profiles_.end())
    return std::vector<std::u16string>();
  return platform::native::ProfileSectionNamesOf(found->second);
}

platform::Result<void> SimulatedMachine::RemoveProfileSection(const std::u16string& file,
                                                              const std::u16string& section) {
  if (!InMachineFolder(file))
    return platform::Failure{"WritePrivateProfileStringW", 3};
  if (writesRefused_)
    return platform::Failure{"WritePrivateProfileStringW", kWriteRefused};
  // Removing from a file that does not exist succeeds and does not create it.
  const auto found = profiles_.find(file);
  if (found != profiles_.end())
    platform::native::RemoveFirstProfileSection(found->second, section);
  return {};
}

platform::Result<std::vector<platform::ProcessEntry>> SimulatedMachine::ProcessSnapshot() {
  return std::vector<platform::ProcessEntry>{{kSystemProcess, u"System"},
                                             {kExplorerProcess, u"explorer.exe"}};
}

uint32_t SimulatedMachine::ActiveConsoleSession() {
  return kConsoleSession;
}

platform::Result<uint32_t> SimulatedMachine::SessionOfProcess(uint32_t processId) {
  // The system process is in session 0, apart from the console session 1, so a search by session
  // finds explorer.exe alone.
  if (processId == kSystemProcess)
    return 0u;
  if (processId == kExplorerProcess)
    return kConsoleSession;
  return platform::Failure{"ProcessIdToSessionId", 87};
}

platform::Result<platform::AccountName> SimulatedMachine::ProcessOwner(uint32_t processId) {
  if (processId == kSystemProcess)
    return platform::AccountName{u"SYSTEM", u"NT AUTHORITY"};
  // The name is worked out at each query, so a user change shows at the next one without a new
  // snapshot.
  if (processId == kExplorerProcess)
    return platform::AccountName{CurrentUser(), u"CORP"};
  return platform::Failure{"OpenProcess", 87};
}

int64_t SimulatedMachine::Now() {
  // The division drops the fraction: at 59999 ms the plug-in still sees 59 seconds past the start.
  return PushStartMoment() + nowMs_ / 1000;
}

platform::Result<platform::LocalDateTime> SimulatedMachine::ToLocalTime(int64_t moment) {
  if (!platform::InCalendarSpan(moment))
    return platform::Failure{"localtime", EINVAL};
  return LocalTimeOf(moment);
}

platform::Result<std::unique_ptr<platform::Thread>> SimulatedMachine::StartThread(std::function<void()>) {
  return platform::Failure{"CreateThread", 50};
}

platform::Result<std::unique_ptr<platform::StopEvent>> SimulatedMachine::CreateStopEvent() {
  return platform::Failure{"CreateEventW", 50};
}

void SimulatedMachine::DebugOutput(const char*) {}

// The former machine is saved before the body overwrites the pointer, which lets scopes nest.
MachineScope::MachineScope(SimulatedMachine& machine) : previous_(currentMachine) {
  currentMachine = &machine;
}

// Scopes must end in reverse order and on the thread that made them, as this writes the pointer of
// the thread it runs on. The outermost one normally restores null.
MachineScope::~MachineScope() {
  currentMachine = previous_;
}

}  // namespace orvel::fleet
