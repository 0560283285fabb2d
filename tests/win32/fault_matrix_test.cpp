// The fault matrix: the shipped orvel.dll in an agent layout, driven as the agent drives it, against agent
// libraries and files that fail in every way the plug-in must survive. For each fault the host process
// lives on, the cycle logs exactly the lines its case lists, and the record ends as the case says: the
// policy checksum alone, the new identity with a time stamp, or the bytes it had before.
//
// Several programs run this file, each from its own agent folder: FaultMatrix.* (the table), FaultBlocking.*
// (a request that blocks 10 s, then close, release and unload, in parallel with the table),
// FaultIsolated.* (no "vesk" folder, no user-lookup library: faults that need a process in which the
// user-lookup library was never loaded), FaultReentrant.* (the host closing or releasing from inside the
// notification), FaultReadOnly.* (a read-only record in a "vesk" folder the agent's account may not
// write) and FaultForeignRuntime.* (MinGW's shared GCC runtime in the process, one case per process, on a
// test build with probes).
#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/unique_resource.h"
#include "tests/native/support/catalogue_text.h"
#include "tests/win32/agent_layout.h"
#include "tests/win32/read_only_record.h"
#include "tools/host_support/bus_call.h"
#include "tools/host_support/environment.h"
#include "tools/host_support/host_view.h"
#include "tools/host_support/loaded_plugin.h"
#include "tools/host_support/scripted_message.h"
#include "tools/host_support/whole_file.h"

namespace orvel {
namespace {

using testing::Lead;
namespace catalogue = log_lines;

using namespace hostview;
using platform::win32::UniqueFileHandle;
using sim::LoadedPlugin;
using sim::MessageBuilder;
using sim::ReadWholeFile;
using sim::ScriptedMessage;
using sim::WriteWholeFile;
using testing::AgentLayout;
using Clock = std::chrono::steady_clock;

// The cycle's lines, by format.
constexpr const char16_t* kEmployeeMode = catalogue::kEmployeeNumberMode.format();
constexpr const char16_t* kAccountMode = catalogue::kDomainAccountMode.format();
constexpr const char16_t* kFirstPolicy = catalogue::kFirstPolicy.format();
constexpr const char16_t* kPolicyChanged = catalogue::kPolicyChanged.format();
constexpr const char16_t* kLoadingLookup = catalogue::kLoadingUserLibrary.format();
constexpr const char16_t* kResolvingLookup = catalogue::kResolvingUserExport.format();
constexpr const char16_t* kNumber = catalogue::kEmployeeNumber.format();
constexpr const char16_t* kNumberChanged = catalogue::kEmployeeNumberChanged.format();
constexpr const char16_t* kAccount = catalogue::kDomainAccount.format();
constexpr const char16_t* kAccountChanged = catalogue::kAccountNameChanged.format();
constexpr const char16_t* kLoaded = catalogue::kRegistLibraryLoaded.format();
constexpr const char16_t* kAnswer = catalogue::kServerAnswer.format();
constexpr const char16_t* kDelivered = catalogue::kRegInfoSent.format();
constexpr const char16_t* kRegistered = catalogue::kRegistered.format();
constexpr const char16_t* kNoLibrary = catalogue::kRegistLibraryMissing.format();
constexpr const char16_t* kNoSendExport = catalogue::kRegistExportMissing.format();
constexpr const char16_t* kRequestFailed = catalogue::kRequestFailed.format();
constexpr const char16_t* kNotified = catalogue::kFrameworkNotified.format();
constexpr const char16_t* kCause = catalogue::kFailureCause.format();
constexpr const char16_t* kExpired = catalogue::kRecordExpired.format();
constexpr const char16_t* kWriteFailed = catalogue::kRecordWriteFailed.format();
constexpr const char16_t* kClearFailed = catalogue::kRecordClearFailed.format();
// The longest line the plug-in writes, and the most of an answer its line shows.
constexpr size_t kLongestLine = 8192;
constexpr size_t kShownAnswer = 4096;
// The level word of every line but open, close and execute.
constexpr uint32_t kDetailLevel = 0x10001;
constexpr const char16_t* kPolicyIdLine = catalogue::kPolicyReceived.format();

struct Line {
  uint32_t level;
  std::u16string format;
  std::u16string text;
};

std::mutex busMutex;
std::vector<Line> busLines;
int busNotifications = 0;
// What the host does inside the notification, on the worker's thread, before it answers.
std::function<void()> onNotification;

int Receive(const sim::BusCall& call) {
  if (call.code == sim::kBusWriteLog) {
    std::lock_guard<std::mutex> lock(busMutex);
    busLines.push_back({call.level, call.format, call.text});
  } else if (call.code == sim::kBusNotify) {
    {
      std::lock_guard<std::mutex> lock(busMutex);
      ++busNotifications;
    }
    if (onNotification)
      onNotification();
  }
  return call.code == sim::kBusIsLogEnabled ? 1 : 0;
}

// The cycle's lines so far: detail-level lines other than the policy reader's.
std::vector<Line> CycleLines() {
  std::lock_guard<std::mutex> lock(busMutex);
  std::vector<Line> cycle;
  for (const Line& line : busLines) {
    if (line.level == kDetailLevel && line.format != kPolicyIdLine)
      cycle.push_back(line);
  }
  return cycle;
}

size_t BusLineCount() {
  std::lock_guard<std::mutex> lock(busMutex);
  return busLines.size();
}

void ForgetBus() {
  std::lock_guard<std::mutex> lock(busMutex);
  busLines.clear();
  busNotifications = 0;
}

int Notifications() {
  std::lock_guard<std::mutex> lock(busMutex);
  return busNotifications;
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text.substr(0, 120)) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      out += escaped;
    }
  }
  return text.size() > 120 ? out + "..." : out;
}

// The system's message for `code` in the system's language, without its line break.
std::u16string SystemMessage(DWORD code) {
  wchar_t text[512] = {};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT), text, 512, nullptr);
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n'))
    --length;
  return std::u16string(text, text + length);
}

// The cause text of a failed Windows call, as the line after the failure names it.
std::u16string CallFailed(const char16_t* function, DWORD code) {
  const std::string number = std::to_string(code);
  return std::u16string(function) + u" " + std::u16string(number.begin(), number.end()) + u" " +
         SystemMessage(code);
}

std::string Describe(const std::vector<std::u16string>& formats) {
  std::string out;
  for (const std::u16string& format : formats)
    out += "\n  " + Narrow(format);
  return out;
}

std::vector<std::u16string> Formats(const std::vector<Line>& lines) {
  std::vector<std::u16string> formats;
  for (const Line& line : lines)
    formats.push_back(line.format);
  return formats;
}

const Line* FindLine(const std::vector<Line>& lines, const char16_t* format) {
  for (const Line& line : lines) {
    if (line.format == format)
      return &line;
  }
  return nullptr;
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds within) {
  const Clock::time_point deadline = Clock::now() + within;
  while (!condition()) {
    if (Clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The console's explorer.exe lives while some process uses the desktop: this one does from here on.
bool DesktopShellRuns() {
  GetDesktopWindow();
  return Eventually(
      [] {
        UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = snapshot && Process32FirstW(snapshot.get(), &entry); more;
             more = Process32NextW(snapshot.get(), &entry)) {
          if (std::wstring(entry.szExeFile) == L"explorer.exe")
            return true;
        }
        return false;
      },
      std::chrono::seconds(15));
}

enum class Mode { kEmployeeNumber, kDomainAccount };

// The bus function every plug-in of this program is loaded with.
constexpr BusFunction kFaultBus = &sim::BusFunctionOf<Receive>;

MessageBuilder ExecuteMessage(Mode mode, const std::u16string& crc) {
  return std::move(MessageBuilder::Execute()
                       .FunctionId(7)
                       .Attribute(u"plcId", u"faults")
                       .Attribute(u"plcCRC", crc)
                       .Attribute(u"state", u"enabled")
                       .Parameter(u"cycleTime", u"60")
                       .Parameter(u"forcetime", u"520")
                       .Parameter(u"registtype", mode == Mode::kEmployeeNumber ? u"0" : u"1")
                       .Parameter(u"org", u"1")
                       .Parameter(u"name", u"1")
                       .Parameter(u"workid", u"1")
                       .Parameter(u"tel", u"1")
                       .Parameter(u"mail", u"1"));
}

// One policy object through execute, its one cycle and close, as the agent runs it. Waits until the cycle
// has written `expectedLines` lines (or 20 s went by), gives it a moment for anything beyond them, then
// closes and releases the object.
std::vector<Line> RunOneCycle(const LoadedPlugin& plugin,
                              Mode mode,
                              const std::u16string& crc,
                              size_t expectedLines) {
  ForgetBus();
  void* policy = plugin.Create(0x201C5);
  if (policy == nullptr)
    return {};
  ScriptedMessage execute(ExecuteMessage(mode, crc).Script());
  ScriptedMessage close(MessageBuilder::Close().Script());
  Call<int32_t>(policy, kHandleMessage, static_cast<void*>(execute.AsHostMessage()));
  Eventually([&] { return CycleLines().size() >= expectedLines; }, std::chrono::seconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  Call<int32_t>(policy, kHandleMessage, static_cast<void*>(close.AsHostMessage()));
  Call<int32_t>(policy, kRelease);
  return CycleLines();
}

// The lines of an employee-number run that reaches the server, between the mode's line and the request.
std::vector<std::u16string> EmployeeRun(std::initializer_list<const char16_t*> record,
                                        std::initializer_list<const char16_t*> handOver) {
  std::vector<std::u16string> lines{kEmployeeMode};
  lines.insert(lines.end(), record.begin(), record.end());
  lines.insert(lines.end(), {kNumber, kNumberChanged, kLoaded, kAnswer});
  lines.insert(lines.end(), handOver.begin(), handOver.end());
  lines.push_back(kNotified);
  return lines;
}

std::vector<std::u16string> AccountRun(std::initializer_list<const char16_t*> record,
                                       std::initializer_list<const char16_t*> handOver) {
  std::vector<std::u16string> lines{kAccountMode};
  lines.insert(lines.end(), record.begin(), record.end());
  lines.insert(lines.end(), {kAccount, kAccountChanged, kLoaded, kAnswer});
  lines.insert(lines.end(), handOver.begin(), handOver.end());
  lines.push_back(kNotified);
  return lines;
}

std::string Repeated(const std::string& unit, size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i)
    out += unit;
  return out;
}

constexpr char kDetailsAnswer[] =
    R"({"user":{"name":"Ann","workId":"W42","tel":"555","email":"ann@x","orgPath":"Org/Unit"}})";

// Which registration library lies beside the executable.
enum class Registration { kFull, kMissing, kNotALibrary, kWithoutCreate, kWithoutSend };

// What the record holds after the run.
enum class RecordAfter {
  kPolicyOnly,       // "crc" of the policy alone
  kRegistered,       // "crc", the identity under the mode's key, and a time stamp
  kUnchangedOnDisk,  // the file's bytes are those it had before the run
};

struct FaultCase {
  std::string name;
  Mode mode = Mode::kEmployeeNumber;
  Registration registration = Registration::kFull;
  // [kelmRegist] and [NAXGetUserDll] keys of the doubles' scripts.
  std::vector<std::pair<const wchar_t*, std::wstring>> registrationScript;
  std::vector<std::pair<const wchar_t*, std::wstring>> lookupScript;
  // A file the registration double answers with (its script's answer_file), written before the run.
  std::string answerFile;
  // The record's raw bytes before the run; empty: no record.
  std::string recordBefore;
  std::vector<std::u16string> lines;
  RecordAfter recordAfter = RecordAfter::kRegistered;
  // Bytes the RegInfo document handed to SendReRegInfo must contain; none when it must not be handed over.
  std::vector<std::string> documentHolds;
  bool documentHandedOver = true;
  // The identity's length in characters when the case is about it; 0 otherwise.
  size_t identityLength = 0;
  // Bytes the request sent to the server must contain.
  std::string requestHolds;
  // For a request that fails: the error text its line carries. The run is then repeated and must go to
  // the server again, with the same lines, no hand-over and the record still as it was.
  std::optional<std::u16string> failure;
  // The texts of the cause lines, each following its failure line; none for a run without a failure.
  std::vector<std::u16string> causes;
  // The text of the record's expiry line; empty for a run without one.
  std::u16string expiry;
};

FaultCase Named(const char* name) {
  FaultCase fault;
  fault.name = name;
  return fault;
}

std::ostream& operator<<(std::ostream& out, const FaultCase& fault) {
  return out << fault.name;
}

std::vector<FaultCase> FaultTable() {
  std::vector<FaultCase> table;
  const std::vector<std::pair<const wchar_t*, std::wstring>> number{{L"number", L"E1001"}};
  auto add = [&](FaultCase fault) {
    if (fault.lookupScript.empty())
      fault.lookupScript = number;
    table.push_back(std::move(fault));
  };

  FaultCase missing = Named("RegistrationLibraryMissing");
  missing.registration = Registration::kMissing;
  missing.lines = EmployeeRun({kFirstPolicy}, {kNoLibrary, kCause});
  missing.recordAfter = RecordAfter::kPolicyOnly;
  missing.documentHandedOver = false;
  missing.causes = {CallFailed(u"LoadLibraryExW", ERROR_MOD_NOT_FOUND)};
  add(missing);

  FaultCase notALibrary = missing;
  notALibrary.name = "RegistrationLibraryIsNoLibrary";
  notALibrary.registration = Registration::kNotALibrary;
  notALibrary.causes = {CallFailed(u"LoadLibraryExW", ERROR_BAD_EXE_FORMAT)};
  add(notALibrary);

  FaultCase noSend = Named("SendReRegInfoExportMissing");
  noSend.registration = Registration::kWithoutSend;
  noSend.registrationScript = {{L"answer", L"{\"user\":{\"name\":\"Ann\"}}"}};
  noSend.lines = EmployeeRun({kFirstPolicy}, {kNoSendExport, kCause});
  noSend.causes = {CallFailed(u"GetProcAddress", ERROR_PROC_NOT_FOUND)};
  noSend.recordAfter = RecordAfter::kPolicyOnly;
  noSend.documentHandedOver = false;
  add(noSend);

  // Requests that fail, in both modes, on the record of an earlier holder under the same policy.
  const struct {
    const char* name;
    Registration registration;
    std::vector<std::pair<const wchar_t*, std::wstring>> script;
    std::u16string error;
    std::u16string cause;
    bool requestSent = true;  // false when there is no interface to send it through
  } failures[] = {
      {"CreateRegistInterfaceExportMissing",
       Registration::kWithoutCreate,
       {},
       u"",
       u"无接口-" + CallFailed(u"GetProcAddress", ERROR_PROC_NOT_FOUND),
       false},
      {"CreateRegistInterfaceGivesNull",
       Registration::kFull,
       {{L"create_null", L"1"}},
       u"",
       u"无接口-CreateRegistInterface 返回空",
       false},
      {"SendRequestFailsWithJson",
       Registration::kFull,
       {{L"status", L"5"}, {L"answer", L"{\"user\":{\"name\":\"Ann\"}}"}},
       u"{\"user\":{\"name\":\"Ann\"}}",
       u"SendRequest 5"},
      {"SendRequestFailsWithoutAnswer",
       Registration::kFull,
       {{L"status", L"503"}, {L"answer_null", L"1"}},
       u"",
       u"SendRequest 503"},
      {"SendRequestFailsInChinese",
       Registration::kFull,
       {{L"status", L"500"}, {L"answer_hex", L"E69C8DE58AA1E69A82E5819C"}},  // 服务暂停 in UTF-8
       u"服务暂停",
       u"SendRequest 500"},
      {"AnswerOK",
       Registration::kFull,
       {{L"answer", L"OK"}},
       u"服务器返回Json格式不正确",
       u"SendRequest 0 答复不是JSON文档"},
      {"AnswerNull",
       Registration::kFull,
       {{L"answer_null", L"1"}},
       u"服务器返回Json格式不正确",
       u"SendRequest 0 答复不是JSON文档"},
      {"FailedRequestWithoutSendReRegInfo",
       Registration::kWithoutSend,
       {{L"status", L"5"}},
       u"",
       u"SendRequest 5"},
  };
  for (const auto& failure : failures) {
    for (const Mode mode : {Mode::kEmployeeNumber, Mode::kDomainAccount}) {
      FaultCase failed = Named(failure.name);
      if (mode == Mode::kDomainAccount)
        failed.name += "InAccountMode";
      failed.mode = mode;
      failed.registration = failure.registration;
      failed.registrationScript = failure.script;
      failed.recordBefore =
          mode == Mode::kEmployeeNumber
              ? "[SYSTEM]\r\ncrc=crc-faults\r\nusercode=E0999\r\ntime=2024-03-07 09:05:41\r\n"
              : "[SYSTEM]\r\ncrc=crc-faults\r\nname=Bob\r\ntime=2024-03-07 09:05:41\r\n";
      failed.lines = mode == Mode::kEmployeeNumber ? EmployeeRun({}, {kRequestFailed, kCause})
                                                   : AccountRun({}, {kRequestFailed, kCause});
      failed.recordAfter = RecordAfter::kUnchangedOnDisk;
      failed.documentHandedOver = false;
      failed.failure = failure.error;
      failed.causes = {failure.cause};
      if (failure.requestSent)
        failed.requestHolds = "\"step\":\"checkWorkId\"";
      add(failed);
    }
  }

  // Beyond 1 MiB an answer is a failed request; one of exactly 1 MiB is taken, and its long name makes a
  // document line that is cut to the longest line.
  const std::string details =
      R"({"user":{"name":"Ann","workId":"W42","tel":"555","email":"ann@x","orgPath":"O"},)";
  FaultCase huge = Named("AnswerOf10MB");
  huge.registrationScript = {{L"answer_file", L"answer.json"}};
  huge.answerFile = details + "\"pad\":\"" + Repeated("x", 10 * 1024 * 1024) + "\"}";
  huge.recordBefore = "[SYSTEM]\r\ncrc=crc-faults\r\nusercode=E0999\r\ntime=2024-03-07 09:05:41\r\n";
  huge.lines = EmployeeRun({}, {kRequestFailed, kCause});
  const std::string hugeBytes = std::to_string(huge.answerFile.size());
  huge.causes = {u"SendRequest 0 答复超过1048576字节-" + std::u16string(hugeBytes.begin(), hugeBytes.end()) +
                 u"字节"};
  huge.recordAfter = RecordAfter::kUnchangedOnDisk;
  huge.documentHandedOver = false;
  huge.failure = u"服务器返回数据超过1048576字节";
  add(huge);

  FaultCase limit = Named("AnswerOfOneMebibyteWithALongName");
  limit.registrationScript = {{L"answer_file", L"answer.json"}};
  const std::string longName =
      R"({"user":{"name":")" + Repeated("n", 300000) + R"(","workId":"W42"},"pad":")";
  limit.answerFile = longName + Repeated("x", 1024 * 1024 - longName.size() - 2) + "\"}";
  limit.lines = EmployeeRun({kFirstPolicy}, {kDelivered, kRegistered});
  limit.documentHolds = {R"(key="userCode" value="W42"/>)", "value=\"" + Repeated("n", 300000) + "\""};
  add(limit);

  FaultCase deep = Named("NestedOneHundredThousandDeep");
  deep.registrationScript = {{L"answer_file", L"answer.json"}};
  deep.answerFile = "{\"user\":" + Repeated("[", 100000) + Repeated("]", 100000) + "}";
  // Deeper than the JSON acceptance admits: no JSON document, so a failed request.
  deep.lines = EmployeeRun({kFirstPolicy}, {kRequestFailed, kCause});
  deep.recordAfter = RecordAfter::kPolicyOnly;
  deep.documentHandedOver = false;
  deep.causes = {u"SendRequest 0 答复不是JSON文档"};
  add(deep);

  FaultCase invalid = Named("AnswerWithInvalidUtf8");
  // {"user":{"name":"A<FF><C3>(","workId":"W7"}}: a byte that never starts UTF-8 and a cut sequence.
  invalid.registrationScript = {
      {L"answer_hex", L"7B2275736572223A7B226E616D65223A2241FFC328222C22776F726B4964223A225737227D7D"}};
  invalid.lines = EmployeeRun({kFirstPolicy}, {kDelivered, kRegistered});
  invalid.documentHolds = {R"(key="userCode" value="W7"/>)", "\xEF\xBF\xBD"};
  add(invalid);

  // As many elements as an answer within the size limit holds.
  FaultCase wide = Named("UserArrayOfFortyThousand");
  wide.mode = Mode::kDomainAccount;
  wide.registrationScript = {{L"answer", L"{\"user\":["},
                             {L"answer_unit", L"{\"name\":\"n\",\"tel\":\"t\"},"},
                             {L"answer_repeat", L"39999"},
                             {L"answer_end", L"{\"name\":\"Last\",\"workId\":\"W9\"}]}"}};
  wide.lines = AccountRun({kFirstPolicy}, {kDelivered, kRegistered});
  wide.documentHolds = {R"(key="holderName" value="Last"/>)", R"(key="tel" value=""/>)",
                        R"(key="userCode" value="W9"/>)"};
  add(wide);

  FaultCase refused = Named("SendReRegInfoAnswersZero");
  refused.registrationScript = {{L"accept", L"0"}, {L"answer", L"{\"user\":{\"name\":\"Ann\"}}"}};
  refused.lines = EmployeeRun({kFirstPolicy}, {kDelivered});
  refused.recordAfter = RecordAfter::kPolicyOnly;
  refused.documentHolds = {R"(key="holderName" value="Ann"/>)"};
  add(refused);

  FaultCase unterminated = Named("LookupWrites512BytesWithoutZero");
  unterminated.lookupScript = {{L"number", L"E7"}, {L"unterminated", L"1"}};
  unterminated.registrationScript = {{L"answer", L"{}"}};
  unterminated.lines = EmployeeRun({kFirstPolicy}, {kDelivered, kRegistered});
  unterminated.identityLength = 512;
  unterminated.requestHolds = "\"workId\":\"" + Repeated("E7", 256) + "\"}\n";
  add(unterminated);

  FaultCase garbage = Named("RecordOfBinaryGarbage");
  garbage.recordBefore =
      std::string("\xFF\xFE\x00\x01garbage\r\n\x7F\x80\x81=\x00\xC3\x28 no section here", 34);
  garbage.registrationScript = {{L"answer", L"{}"}};
  garbage.lines = EmployeeRun({kFirstPolicy}, {kDelivered, kRegistered});
  add(garbage);

  FaultCase junk = Named("RecordWithJunkValues");
  junk.recordBefore =
      "[SYSTEM]\r\ncrc=\x01\x02\x03\r\nusercode=E1001\r\ntime=99999-99-99 xx\r\n[SYSTEM]\r\n==\r\n";
  junk.registrationScript = {{L"answer", L"{}"}};
  junk.lines = EmployeeRun({kPolicyChanged}, {kDelivered, kRegistered});
  add(junk);

  // The holder E1001 is registered, but under a policy the record no longer names: the change is not lost.
  FaultCase twoSections = Named("RecordWithTwoSystemSections");
  twoSections.lookupScript = {{L"number", L"E1001"}};
  twoSections.recordBefore =
      "[SYSTEM]\r\ncrc=crc-older\r\nusercode=E0999\r\ntime=2024-03-07 09:05:41\r\n"
      "[SYSTEM]\r\nusercode=E1001\r\ntime=2024-03-07 09:05:41\r\n";
  twoSections.registrationScript = {{L"answer", L"{}"}};
  twoSections.lines = EmployeeRun({kPolicyChanged}, {kDelivered, kRegistered});
  add(twoSections);

  FaultCase noCrc = Named("RecordWithIdentityButNoChecksum");
  noCrc.lookupScript = {{L"number", L"E1001"}};
  noCrc.recordBefore = "[SYSTEM]\r\nusercode=E1001\r\ntime=2024-03-07 09:05:41\r\n";
  noCrc.registrationScript = {{L"answer", L"{}"}};
  noCrc.lines = EmployeeRun({kPolicyChanged}, {kDelivered, kRegistered});
  add(noCrc);
  return table;
}

// The record and its "vesk" folder read-only, in a process of its own (see FaultReadOnly below), so the
// user-lookup library is loaded in this very run: the record is read but never written, and the run goes
// on to the request, the hand-over and the notification.
FaultCase ReadOnlyCase() {
  FaultCase readOnly = Named("RecordAndVeskReadOnly");
  readOnly.lookupScript = {{L"number", L"E1001"}};
  readOnly.registrationScript = {{L"answer", L"{}"}};
  readOnly.recordBefore = "[SYSTEM]\r\ncrc=older\r\nusercode=E0001\r\ntime=2020-01-01 00:00:00\r\n";
  // The clear fails, so the record's identity counts for nothing and no new checksum is written; the
  // record of the registration fails too, and each failure has its line.
  readOnly.lines = EmployeeRun({kPolicyChanged, kClearFailed, kCause, kLoadingLookup, kResolvingLookup},
                               {kDelivered, kWriteFailed, kCause});
  readOnly.causes = {CallFailed(u"WritePrivateProfileStringW", ERROR_ACCESS_DENIED),
                     CallFailed(u"WritePrivateProfileSectionW", ERROR_ACCESS_DENIED)};
  readOnly.recordAfter = RecordAfter::kUnchangedOnDisk;
  return readOnly;
}

const std::u16string kCrc = u"crc-faults";

class FaultMatrix : public ::testing::TestWithParam<FaultCase> {
 protected:
  static void SetUpTestSuite() {
    layout = new AgentLayout(testing::SourcesFromEnvironment());
    plugin = new LoadedPlugin(layout->PluginPath(), kFaultBus);
    ASSERT_TRUE(layout->Ready());
    ASSERT_TRUE(plugin->Ready()) << plugin->Problem();
    ASSERT_TRUE(DesktopShellRuns());
    // The user-lookup library is the process's once loaded: the first run loads it with its two lines.
    layout->ScriptUserLookup(L"number", L"E0");
    const std::vector<Line> first = RunOneCycle(*plugin, Mode::kEmployeeNumber, kCrc, 11);
    ASSERT_NE(FindLine(first, kLoadingLookup), nullptr) << Describe(Formats(first));
    ASSERT_NE(FindLine(first, kResolvingLookup), nullptr);
  }
  static void TearDownTestSuite() {
    delete plugin;
    delete layout;
  }

  // Puts the case's registration library beside the executable; the plug-in holds none between runs.
  static bool PlaceRegistration(Registration registration) {
    const std::wstring target = layout->Folder() + L"\\kelmRegist.dll";
    const wchar_t* source = L"KELM_DOUBLE";
    switch (registration) {
      case Registration::kMissing:
        return DeleteFileW(target.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
      case Registration::kNotALibrary:
        return WriteWholeFile(target, "a text file by the library's name\r\n");
      case Registration::kWithoutCreate:
        source = L"KELM_DOUBLE_NO_CREATE";
        break;
      case Registration::kWithoutSend:
        source = L"KELM_DOUBLE_NO_SEND";
        break;
      case Registration::kFull:
        break;
    }
    return CopyFileW(sim::EnvironmentValue(source).c_str(), target.c_str(), FALSE) != 0;
  }

  void SetUp() override {
    ASSERT_TRUE(layout->Ready() && plugin->Ready()) << "the agent layout or the plug-in is missing";
    layout->Reset();
    ASSERT_TRUE(PlaceRegistration(GetParam().registration)) << "cannot place the registration library";
  }

  void TearDown() override { layout->Reset(); }

  static AgentLayout* layout;
  static LoadedPlugin* plugin;
};
AgentLayout* FaultMatrix::layout = nullptr;
LoadedPlugin* FaultMatrix::plugin = nullptr;

// Runs the case's one cycle on the prepared layout and checks what the host saw and what is on disk.
void ExpectRunFollowsCase(const AgentLayout& layout, const LoadedPlugin& plugin, const FaultCase& fault) {
  const std::vector<Line> lines = RunOneCycle(plugin, fault.mode, kCrc, fault.lines.size());

  EXPECT_EQ(Formats(lines), fault.lines)
      << "got:" << Describe(Formats(lines)) << "\nexpected:" << Describe(fault.lines);
  EXPECT_EQ(Notifications(), 1) << "every run that reaches the request notifies once";
  // The cause and expiry lines carry exactly what the case says; where it names none, there is none (the
  // formats above hold every detail line in order, so a cause line stands right after its failure line).
  std::vector<std::u16string> causes;
  for (const Line& line : lines) {
    if (line.format == kCause)
      causes.push_back(line.text.substr(std::u16string(kCause).size() - 2));
  }
  EXPECT_EQ(causes, fault.causes);
  const Line* expiry = FindLine(lines, kExpired);
  EXPECT_EQ(expiry != nullptr ? expiry->text : u"", fault.expiry);
  for (const Line& line : lines)
    EXPECT_LE(line.text.size(), kLongestLine) << Narrow(line.format);
  if (const Line* answer = FindLine(lines, kAnswer)) {
    // The answer's beginning, then "…(" and its size in bytes and "字节)".
    EXPECT_LE(answer->text.size(), std::u16string(kAnswer).size() - 2 + kShownAnswer + 16)
        << Narrow(answer->text);
  }

  // What the identity was, as the run logged it.
  const Line* identityLine = FindLine(lines, fault.mode == Mode::kEmployeeNumber ? kNumber : kAccount);
  ASSERT_NE(identityLine, nullptr);
  const size_t prefix = std::u16string(fault.mode == Mode::kEmployeeNumber ? kNumber : kAccount).size() - 2;
  const std::u16string identity = identityLine->text.substr(prefix);
  EXPECT_FALSE(identity.empty());
  if (fault.identityLength != 0) {
    EXPECT_EQ(identity.size(), fault.identityLength);
  }
  if (!fault.requestHolds.empty()) {
    EXPECT_NE(layout.ReceivedByRegistration(L"request", 1).value_or("").find(fault.requestHolds),
              std::string::npos);
  }
  const wchar_t* identityKey = fault.mode == Mode::kEmployeeNumber ? L"usercode" : L"name";
  const std::wstring identityWide(identity.begin(), identity.end());

  switch (fault.recordAfter) {
    case RecordAfter::kPolicyOnly:
      EXPECT_EQ(layout.RecordValue(L"crc"), L"crc-faults");
      EXPECT_EQ(layout.RecordValue(identityKey), L"");
      EXPECT_EQ(layout.RecordValue(L"time"), L"");
      break;
    case RecordAfter::kRegistered:
      EXPECT_EQ(layout.RecordValue(L"crc"), L"crc-faults");
      EXPECT_EQ(layout.RecordValue(identityKey), identityWide);
      EXPECT_EQ(layout.RecordValue(L"time").size(), 19u) << "a time stamp YYYY-MM-DD hh:mm:ss";
      break;
    case RecordAfter::kUnchangedOnDisk:
      EXPECT_EQ(ReadWholeFile(layout.RecordPath()), fault.recordBefore);
      break;
  }

  const std::optional<std::string> document = layout.ReceivedByRegistration(L"reginfo", 1);
  EXPECT_EQ(document.has_value(), fault.documentHandedOver);
  for (const std::string& piece : fault.documentHolds)
    EXPECT_NE(document.value_or("").find(piece), std::string::npos) << "document lacks " << piece;
  EXPECT_EQ(layout.CountReceivedByRegistration(L"reginfo"), fault.documentHandedOver ? 1 : 0);

  if (!fault.failure)
    return;
  const Line* failed = FindLine(lines, kRequestFailed);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->text, Lead(catalogue::kRequestFailed) + *fault.failure);
  // The record still names the earlier holder, so the next run goes the same way to the server.
  const int requests = layout.CountReceivedByRegistration(L"request");
  const int interfaces = layout.CountReceivedByRegistration(L"create");
  const std::vector<Line> again = RunOneCycle(plugin, fault.mode, kCrc, fault.lines.size());
  EXPECT_EQ(Formats(again), fault.lines) << "the next run:" << Describe(Formats(again));
  EXPECT_EQ(Notifications(), 1);
  EXPECT_EQ(layout.CountReceivedByRegistration(L"request"), 2 * requests) << "the request is sent again";
  EXPECT_EQ(layout.CountReceivedByRegistration(L"create"), 2 * interfaces)
      << "an interface is asked for again";
  EXPECT_EQ(layout.CountReceivedByRegistration(L"reginfo"), 0);
  EXPECT_EQ(ReadWholeFile(layout.RecordPath()), fault.recordBefore);
}

TEST_P(FaultMatrix, HostLivesAndLogAndRecordFollowTheBehaviour) {
  const FaultCase& fault = GetParam();
  // The record first: it is laid down as raw bytes after SetUp's reset went through the profile functions,
  // so this process's profile cache holds no older copy.
  if (!fault.recordBefore.empty()) {
    ASSERT_TRUE(WriteWholeFile(layout->RecordPath(), fault.recordBefore));
  }
  for (const auto& [key, value] : fault.registrationScript)
    layout->ScriptRegistration(key, value);
  for (const auto& [key, value] : fault.lookupScript)
    layout->ScriptUserLookup(key, value);
  if (!fault.answerFile.empty()) {
    ASSERT_TRUE(WriteWholeFile(layout->Folder() + L"\\answer.json", fault.answerFile));
  }
  ExpectRunFollowsCase(*layout, *plugin, fault);
}

INSTANTIATE_TEST_SUITE_P(Faults,
                         FaultMatrix,
                         ::testing::ValuesIn(FaultTable()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// Whether the image at `base` is still mapped. Asks the memory manager, not the loader, so that a loader
// lock that another thread keeps cannot block the test.
bool Mapped(const void* base) {
  MEMORY_BASIC_INFORMATION region{};
  // Wine keeps the address range reserved after an unload: only a committed image counts as mapped.
  return VirtualQuery(base, &region, sizeof region) != 0 && region.State == MEM_COMMIT &&
         region.Type == MEM_IMAGE;
}

// Set when a thread may keep the loader lock for ever: the process then cannot end normally (ending it
// takes the loader lock), so it ends itself once the results are printed.
bool loaderMayBeStuck = false;
const int kEndWhenStuck = std::atexit([] {
  if (!loaderMayBeStuck)
    return;
  std::fflush(stdout);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 1);
});

// A request that blocks 10 s: close gives up on the worker after its 3000 ms, the host releases the object
// and unloads the plug-in at once, and the worker that comes back late touches nothing: no log line, no
// hand-over, no record write. The plug-in's module goes away only when that worker has ended.
TEST(FaultBlocking, RequestBlocking10sThenCloseReleaseAndUnload) {
  AgentLayout layout(testing::SourcesFromEnvironment());
  ASSERT_TRUE(layout.Ready());
  layout.ScriptUserLookup(L"number", L"E1001");
  layout.ScriptRegistration(L"delay_ms", L"10000");
  layout.ScriptRegistration(L"answer",
                            std::wstring(kDetailsAnswer, kDetailsAnswer + sizeof kDetailsAnswer - 1));
  LoadedPlugin plugin(layout.PluginPath(), kFaultBus);
  ASSERT_TRUE(plugin.Ready()) << plugin.Problem();

  ForgetBus();
  void* policy = plugin.Create(0x201C5);
  ASSERT_NE(policy, nullptr);
  ScriptedMessage execute(ExecuteMessage(Mode::kEmployeeNumber, kCrc).Script());
  ScriptedMessage close(MessageBuilder::Close().Script());
  Call<int32_t>(policy, kHandleMessage, static_cast<void*>(execute.AsHostMessage()));
  ASSERT_TRUE(Eventually([&] { return layout.ReceivedByRegistration(L"request", 1).has_value(); },
                         std::chrono::seconds(30)))
      << "the worker never reached the request";
  const std::vector<std::u16string> beforeClose{
      kEmployeeMode, kFirstPolicy, kLoadingLookup, kResolvingLookup, kNumber, kNumberChanged, kLoaded};
  EXPECT_EQ(Formats(CycleLines()), beforeClose) << Describe(Formats(CycleLines()));

  const Clock::time_point closing = Clock::now();
  Call<int32_t>(policy, kHandleMessage, static_cast<void*>(close.AsHostMessage()));
  const auto closeTook = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closing);
  EXPECT_LT(closeTook.count(), 8000) << "close waits about 3000 ms, never for the 10 s request";
  EXPECT_GE(closeTook.count(), 2500) << "the worker was inside the request, so close waited its 3000 ms";
  Call<int32_t>(policy, kRelease);
  const size_t linesAtRelease = BusLineCount();
  const void* pluginBase = plugin.Base();
  plugin.Unload();

  EXPECT_TRUE(Mapped(pluginBase))
      << "the abandoned worker keeps the plug-in loaded while it is inside the request";
  ASSERT_TRUE(Eventually([&] { return layout.ReceivedByRegistration(L"returned", 1).has_value(); },
                         std::chrono::seconds(20)))
      << "the request never returned";
  if (!Eventually([&] { return !Mapped(pluginBase); }, std::chrono::seconds(10))) {
    ADD_FAILURE() << "the plug-in is still mapped 10 s after its last worker returned from the request: the "
                     "worker's unload does not finish, and the loader lock stays taken";
    loaderMayBeStuck = true;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  EXPECT_EQ(BusLineCount(), linesAtRelease) << "the abandoned worker wrote to the host's bus";
  EXPECT_EQ(Notifications(), 0);
  EXPECT_FALSE(layout.ReceivedByRegistration(L"reginfo", 1).has_value()) << "a document was handed over";
  EXPECT_EQ(layout.RecordValue(L"crc"), L"crc-faults");
  EXPECT_EQ(layout.RecordValue(L"usercode"), L"");
  EXPECT_EQ(layout.RecordValue(L"time"), L"");
}

// Removes the "vesk" folder with everything in it; the user-lookup library in it was never loaded here.
bool RemoveVesk(const AgentLayout& layout) {
  const std::wstring vesk = layout.VeskFolder();
  for (const wchar_t* file : {L"\\orvel.ini", L"\\doubles.ini", L"\\NAXGetUserDll.dll"})
    DeleteFileW((vesk + file).c_str());
  RemoveDirectoryW((vesk + L"\\received").c_str());
  return RemoveDirectoryW(vesk.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

class FaultIsolated : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    layout = new AgentLayout(testing::SourcesFromEnvironment());
    plugin = new LoadedPlugin(layout->PluginPath(), kFaultBus);
  }
  static void TearDownTestSuite() {
    delete plugin;
    delete layout;
  }
  void SetUp() override {
    ASSERT_TRUE(layout->Ready());
    ASSERT_TRUE(plugin->Ready()) << plugin->Problem();
  }
  static AgentLayout* layout;
  static LoadedPlugin* plugin;
};
AgentLayout* FaultIsolated::layout = nullptr;
LoadedPlugin* FaultIsolated::plugin = nullptr;

// A record older than the policy's 520 weeks: the age check clears it after the line that names its time
// stamp and the weeks, and the earlier holder read before decides, so the run registers the console user.
TEST_F(FaultIsolated, RecordPastItsAge) {
  ASSERT_TRUE(DesktopShellRuns());
  layout->Reset();
  ASSERT_TRUE(WriteWholeFile(layout->RecordPath(),
                             "[SYSTEM]\r\ncrc=crc-faults\r\nname=Bob\r\ntime=2000-01-02 03:04:05\r\n"));
  layout->ScriptRegistration(L"answer", L"{}");
  const std::vector<Line> lines = RunOneCycle(*plugin, Mode::kDomainAccount, kCrc, 9);
  const std::vector<std::u16string> expected{kAccountMode, kAccount,   kExpired,    kAccountChanged, kLoaded,
                                             kAnswer,      kDelivered, kRegistered, kNotified};
  EXPECT_EQ(Formats(lines), expected) << Describe(Formats(lines));
  const Line* expiry = FindLine(lines, kExpired);
  ASSERT_NE(expiry, nullptr);
  EXPECT_EQ(expiry->text, u"域信息重新注册策略-本地记录已过期-time-2000-01-02 03:04:05-forcetime-520周");
  EXPECT_EQ(expiry->level, kDetailLevel);
  EXPECT_EQ(FindLine(lines, kCause), nullptr) << "a run that registers has no cause line";
  EXPECT_EQ(layout->RecordValue(L"time").size(), 19u) << "registered anew";
}

// Without "vesk" the record can be neither read nor written: the domain-account run registers all the
// same, and the plug-in creates neither the folder nor the file.
TEST_F(FaultIsolated, VeskFolderMissing) {
  ASSERT_TRUE(DesktopShellRuns());
  ASSERT_TRUE(RemoveVesk(*layout));
  layout->ScriptRegistration(L"answer",
                             std::wstring(kDetailsAnswer, kDetailsAnswer + sizeof kDetailsAnswer - 1));

  const std::vector<Line> lines = RunOneCycle(*plugin, Mode::kDomainAccount, kCrc, 10);

  EXPECT_EQ(Formats(lines),
            AccountRun({kFirstPolicy, kWriteFailed, kCause}, {kDelivered, kWriteFailed, kCause}))
      << Describe(Formats(lines));
  std::vector<std::u16string> causes;
  for (const Line& line : lines) {
    if (line.format == kCause)
      causes.push_back(line.text);
  }
  const std::u16string prefix = Lead(catalogue::kFailureCause);
  EXPECT_EQ(causes, (std::vector<std::u16string>{
                        prefix + CallFailed(u"WritePrivateProfileStringW", ERROR_PATH_NOT_FOUND),
                        prefix + CallFailed(u"WritePrivateProfileSectionW", ERROR_PATH_NOT_FOUND)}));
  EXPECT_EQ(Notifications(), 1);
  EXPECT_EQ(GetFileAttributesW(layout->VeskFolder().c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(layout->ReceivedByRegistration(L"reginfo", 1).has_value());
}

// No user-lookup library in "vesk", then a file by its name that is no library, then one without its
// export: each employee-number run ends after the policy check and the line of the step that failed, with
// the cause right after it; the record holds the policy's checksum alone. (The last leaves the library
// loaded in this process for good.)
TEST_F(FaultIsolated, UserLookupLibraryMissingNoLibraryOrWithoutExport) {
  CreateDirectoryW(layout->VeskFolder().c_str(), nullptr);
  const std::wstring library = layout->VeskFolder() + L"\\NAXGetUserDll.dll";
  const struct {
    const char* what;
    std::function<bool()> place;
    std::vector<std::u16string> lines;
    std::u16string cause;
  } steps[] = {
      {"missing",
       [&] { return DeleteFileW(library.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; },
       {kEmployeeMode, kFirstPolicy, kLoadingLookup, kCause},
       CallFailed(u"LoadLibraryExW", ERROR_MOD_NOT_FOUND)},
      {"no library",
       [&] { return WriteWholeFile(library, "a text file by the library's name\r\n"); },
       {kEmployeeMode, kFirstPolicy, kLoadingLookup, kCause},
       CallFailed(u"LoadLibraryExW", ERROR_BAD_EXE_FORMAT)},
      {"without its export",
       [&] {
         return CopyFileW(sim::EnvironmentValue(L"NAX_DOUBLE_NO_EXPORT").c_str(), library.c_str(), FALSE) !=
                0;
       },
       {kEmployeeMode, kFirstPolicy, kLoadingLookup, kResolvingLookup, kCause},
       CallFailed(u"GetProcAddress", ERROR_PROC_NOT_FOUND)},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    layout->Reset();
    ASSERT_TRUE(step.place());
    const std::vector<Line> lines = RunOneCycle(*plugin, Mode::kEmployeeNumber, kCrc, step.lines.size());
    EXPECT_EQ(Formats(lines), step.lines) << Describe(Formats(lines));
    const Line* cause = FindLine(lines, kCause);
    ASSERT_NE(cause, nullptr);
    EXPECT_EQ(cause->text, Lead(catalogue::kFailureCause) + step.cause);
    EXPECT_EQ(cause->level, kDetailLevel);
    EXPECT_EQ(Notifications(), 0);
    EXPECT_EQ(layout->RecordValue(L"crc"), L"crc-faults");
    EXPECT_EQ(layout->RecordValue(L"usercode"), L"");
    EXPECT_EQ(layout->CountReceivedByRegistration(L"request"), 0);
    EXPECT_NE(ReadWholeFile(layout->RecordPath()).value_or("").find("crc=crc-faults"), std::string::npos);
  }
}

// A read-only record in a "vesk" folder the agent's account may not write, made by the test itself
// (tests/win32/read_only_record.h): on Windows the file's read-only attribute and an entry of the folder's
// access list, under Wine also the immutable flag where those do not bind (root). Either way each write of
// the run is refused with ERROR_ACCESS_DENIED.
TEST(FaultReadOnly, RecordAndVeskReadOnly) {
  // What a run that ended early left of the fault, before the layout is laid down again.
  const std::wstring vesk = AgentLayout::Existing().VeskFolder();
  ASSERT_TRUE(testing::ReleaseReadOnlyRecord(vesk, AgentLayout::Existing().RecordPath()));
  AgentLayout layout(testing::SourcesFromEnvironment());
  ASSERT_TRUE(layout.Ready());
  const FaultCase fault = ReadOnlyCase();
  for (const auto& [key, value] : fault.lookupScript)
    layout.ScriptUserLookup(key, value);
  for (const auto& [key, value] : fault.registrationScript)
    layout.ScriptRegistration(key, value);
  ASSERT_TRUE(WriteWholeFile(layout.RecordPath(), fault.recordBefore));

  const testing::ReadOnlyRecord readOnly(layout.VeskFolder(), layout.RecordPath());
  // Without the fault the case proves nothing.
  ASSERT_EQ(readOnly.Problem(), "") << "the read-only fault was not made";
  ASSERT_EQ(ReadWholeFile(layout.RecordPath()), fault.recordBefore);
  ASSERT_TRUE(DesktopShellRuns());
  LoadedPlugin plugin(layout.PluginPath(), kFaultBus);
  ASSERT_TRUE(plugin.Ready()) << plugin.Problem();

  ExpectRunFollowsCase(layout, plugin, fault);
}

// The host closes, or releases, the policy object from inside the notification, on the worker's own
// thread: close must not wait for the thread it runs on, and the worker then finishes its cycle in full,
// the notification's success line included, and ends.
TEST(FaultReentrant, CloseOrReleaseInsideTheNotificationDoesNotWaitForItself) {
  ASSERT_TRUE(DesktopShellRuns());
  AgentLayout layout(testing::SourcesFromEnvironment());
  ASSERT_TRUE(layout.Ready());
  LoadedPlugin plugin(layout.PluginPath(), kFaultBus);
  ASSERT_TRUE(plugin.Ready()) << plugin.Problem();
  for (const bool release : {false, true}) {
    SCOPED_TRACE(release ? "release" : "close");
    layout.Reset();
    layout.ScriptUserLookup(L"number", L"E1001");
    layout.ScriptRegistration(L"answer",
                              std::wstring(kDetailsAnswer, kDetailsAnswer + sizeof kDetailsAnswer - 1));

    ForgetBus();
    void* policy = plugin.Create(0x201C5);
    ASSERT_NE(policy, nullptr);
    ScriptedMessage execute(ExecuteMessage(Mode::kEmployeeNumber, kCrc).Script());
    ScriptedMessage close(MessageBuilder::Close().Script());
    std::atomic<long long> insideMs{-1};
    onNotification = [&] {
      const Clock::time_point start = Clock::now();
      if (release)
        Call<int32_t>(policy, kRelease);
      else
        Call<int32_t>(policy, kHandleMessage, static_cast<void*>(close.AsHostMessage()));
      insideMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    Call<int32_t>(policy, kHandleMessage, static_cast<void*>(execute.AsHostMessage()));
    const bool notified =
        Eventually([] { return FindLine(CycleLines(), kNotified) != nullptr; }, std::chrono::seconds(20));
    onNotification = nullptr;
    EXPECT_TRUE(notified) << "the success line after the notification was lost:"
                          << Describe(Formats(CycleLines()));
    EXPECT_GE(insideMs.load(), 0);
    EXPECT_LT(insideMs.load(), 2000) << "close or release waited for the thread it ran on";
    EXPECT_EQ(Notifications(), 1);
    EXPECT_EQ(layout.RecordValue(L"usercode"), L"E1001");
    if (!release)
      Call<int32_t>(policy, kRelease);
  }
}

// Another component of the host process has MinGW's shared GCC runtime (Debian's libgcc_s_dw2-1.dll,
// named by GCC_RUNTIME) loaded: before the plug-in, after it, or before it and gone again while the
// plug-in stays. The plug-in is a test build of orvel.dll with probes, so an exception thrown inside the
// module shows whether its unwinder finds the module's code whatever the answers do. Each case runs in a
// process of its own, from an empty record: a 2000-deep answer (past the JSON reader's nesting limit),
// an answer whose every reading finds the wrong kind, and a normal answer for the next holder.
class FaultForeignRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(layout.Ready());
    ASSERT_TRUE(DesktopShellRuns());
    ASSERT_FALSE(sim::EnvironmentValue(L"GCC_RUNTIME").empty()) << "GCC_RUNTIME names libgcc_s_dw2-1.dll";
    ASSERT_EQ(RuntimeInProcess(), nullptr) << "the shared runtime is loaded before the case loads it";
  }

  // The runtime DLL, with libwinpthread-1.dll found beside it.
  static platform::win32::UniqueModule LoadRuntime() {
    return platform::win32::UniqueModule(LoadLibraryExW(sim::EnvironmentValue(L"GCC_RUNTIME").c_str(),
                                                        nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  }
  static HMODULE RuntimeInProcess() { return GetModuleHandleW(L"libgcc_s_dw2-1.dll"); }

  static void ExpectExceptionsReachTheirHandler(const LoadedPlugin& plugin) {
    using Probe = int (*)();
    const auto probe = reinterpret_cast<Probe>(GetProcAddress(plugin.Module(), "OrvelProbeThrowAndCatch"));
    ASSERT_NE(probe, nullptr) << "ORVEL_DLL is not the test build with probes";
    EXPECT_EQ(probe(), 1);
  }

  void ExpectAnswersFollowTheBehaviour(const LoadedPlugin& plugin) {
    layout.ScriptUserLookup(L"number", L"E1");
    layout.ScriptRegistration(L"answer_file", L"answer.json");
    ASSERT_TRUE(WriteWholeFile(layout.Folder() + L"\\answer.json",
                               "{\"user\":" + Repeated("[", 2000) + Repeated("]", 2000) + "}"));
    const std::vector<std::u16string> deep =
        EmployeeRun({kFirstPolicy, kLoadingLookup, kResolvingLookup}, {kRequestFailed, kCause});
    std::vector<Line> lines = RunOneCycle(plugin, Mode::kEmployeeNumber, kCrc, deep.size());
    EXPECT_EQ(Formats(lines), deep) << Describe(Formats(lines));
    const Line* failed = FindLine(lines, kRequestFailed);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text, Lead(catalogue::kRequestFailed) + u"服务器返回Json格式不正确");
    const Line* cause = FindLine(lines, kCause);
    ASSERT_NE(cause, nullptr);
    EXPECT_EQ(cause->text, Lead(catalogue::kFailureCause) + u"SendRequest 0 答复不是JSON文档");
    EXPECT_EQ(layout.RecordValue(L"usercode"), L"");
    EXPECT_EQ(layout.CountReceivedByRegistration(L"reginfo"), 0);

    ASSERT_TRUE(
        WriteWholeFile(layout.Folder() + L"\\answer.json",
                       R"({"user":{"name":[],"tel":{},"email":[1],"orgPath":{"a":1},"workId":[{}]}})"));
    const std::vector<std::u16string> registered = EmployeeRun({}, {kDelivered, kRegistered});
    lines = RunOneCycle(plugin, Mode::kEmployeeNumber, kCrc, registered.size());
    EXPECT_EQ(Formats(lines), registered) << Describe(Formats(lines));
    const std::string document = layout.ReceivedByRegistration(L"reginfo", 1).value_or("");
    for (const char* key : {"orgInfo", "holderName", "userCode", "tel", "email"})
      EXPECT_NE(document.find("key=\"" + std::string(key) + "\" value=\"\"/>"), std::string::npos) << key;
    EXPECT_EQ(layout.RecordValue(L"usercode"), L"E1");

    layout.ScriptUserLookup(L"number", L"E2");
    ASSERT_TRUE(WriteWholeFile(layout.Folder() + L"\\answer.json", kDetailsAnswer));
    lines = RunOneCycle(plugin, Mode::kEmployeeNumber, kCrc, registered.size());
    EXPECT_EQ(Formats(lines), registered) << Describe(Formats(lines));
    EXPECT_NE(
        layout.ReceivedByRegistration(L"reginfo", 2).value_or("").find(R"(key="holderName" value="Ann"/>)"),
        std::string::npos);
    EXPECT_EQ(layout.RecordValue(L"usercode"), L"E2");
    EXPECT_EQ(layout.RecordValue(L"time").size(), 19u);
  }

  AgentLayout layout{testing::SourcesFromEnvironment()};
};

TEST_F(FaultForeignRuntime, LoadedBeforeThePlugin) {
  const platform::win32::UniqueModule runtime = LoadRuntime();
  ASSERT_TRUE(runtime) << "cannot load GCC_RUNTIME";
  LoadedPlugin plugin(layout.PluginPath(), kFaultBus);
  ASSERT_TRUE(plugin.Ready()) << plugin.Problem();
  ExpectExceptionsReachTheirHandler(plugin);
  ExpectAnswersFollowTheBehaviour(plugin);
  ExpectExceptionsReachTheirHandler(plugin);
}

TEST_F(FaultForeignRuntime, LoadedAfterThePlugin) {
  LoadedPlugin plugin(layout.PluginPath(), kFaultBus);
  ASSERT_TRUE(plugin.Ready()) << plugin.Problem();
  const platform::win32::UniqueModule runtime = LoadRuntime();
  ASSERT_TRUE(runtime) << "cannot load GCC_RUNTIME";
  ExpectExceptionsReachTheirHandler(plugin);
  ExpectAnswersFollowTheBehaviour(plugin);
}

// The runtime's own start-up code takes a reference to its DLL that nothing gives back, so the component
// that loaded it ends it the only way it can: as many FreeLibrary calls as it takes to unmap it.
TEST_F(FaultForeignRuntime, UnloadedWhileThePluginStays) {
  HMODULE runtime = LoadRuntime().release();
  ASSERT_NE(runtime, nullptr) << "cannot load GCC_RUNTIME";
  LoadedPlugin plugin(layout.PluginPath(), kFaultBus);
  ASSERT_TRUE(plugin.Ready()) << plugin.Problem();
  for (int i = 0; i < 8 && RuntimeInProcess() != nullptr; ++i)
    FreeLibrary(runtime);
  ASSERT_EQ(RuntimeInProcess(), nullptr) << "the runtime stays loaded";
  ExpectExceptionsReachTheirHandler(plugin);
  ExpectAnswersFollowTheBehaviour(plugin);
}

}  // namespace
}  // namespace orvel
