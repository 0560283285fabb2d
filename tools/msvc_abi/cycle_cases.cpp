/*
 * Drives policy objects through complete cycles against the scripted doubles and checks what the
 * doubles, the bus, the record and the process's module list show afterwards. Each case first
 * calls AgentLayout::Reset to script the doubles and empty the record, then RunPolicy, which
 * clears the bus and returns timings and results. The control blocks and the bus keep their
 * contents after the plug-in is unloaded, so most checks run once the object is gone. Two cases
 * wait for the notification; the third closes the object while its request is still blocked.
 */
#include "tools/msvc_abi/agent_bus.h"
#include "tools/msvc_abi/checks.h"
#include "tools/msvc_abi/freestanding.h"
#include "tools/msvc_abi/host_cases.h"
#include "tools/msvc_abi/line_checks.h"
#include "tools/msvc_abi/plugin_session.h"

namespace msvc_abi {
namespace {

constexpr char kDocumentStart[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><RegInfo>";
constexpr char kDocumentEnd[] = "</RegInfo>";

// A run that stops early keeps these defaults, so the checks for a timely notification and for
// results of 0 fail instead of passing by accident.
struct PolicyRun {
  bool notifiedInTime = false;
  DWORD closeMs = 0;
  int closeResult = -1;
  int releaseResult = -1;
  int busCallsAtClose = 0;
};

// One policy object's life as the agent drives it: load, hand over the bus, open, execute, wait for the
// notification (or, with `closeWhenAsked`, only until the registration double has the request), close,
// release, unload.
PolicyRun RunPolicy(AgentLayout& layout, const wchar_t* registType, bool closeWhenAsked) {
  PolicyRun run;
  // Comes before the load, so lines, notifications and the event state read later belong to this
  // run alone.
  ResetBus();
  PluginSession plugin(layout.PluginPath());
  if (!plugin.Loaded())
    return run;
  plugin.HandOverBus();
  IPolicyObject* policy = plugin.CreatePolicy();
  if (!Check(policy != nullptr, "a policy object"))
    return run;

  const NamedText attributes[] = {{L"plcId", L"P-1"}, {L"plcCRC", L"C1"}, {L"state", L"enabled"}};
  // Of the item switches, only name and tel are "1", which matches the two items, holderName and
  // tel, in the documents the cases expect.
  const NamedText parameters[] = {{L"cycleTime", L"60"}, {L"forcetime", L"2"}, {L"registtype", registType},
                                  {L"org", L"0"},        {L"name", L"1"},      {L"workid", L"0"},
                                  {L"tel", L"1"},        {L"mail", L"0"}};
  HostMessage open = EventMessage(kEventOpen);
  policy->HandleMessage(&open);
  HostMessage execute = EventMessage(kEventExecute);
  execute.FunctionId(1).Attributes(attributes, 3).Parameters(parameters, 8);
  policy->HandleMessage(&execute);

  if (closeWhenAsked) {
    // Polls for up to 200 times 50 ms, 10 s in all. The load is atomic because the request is made
    // on another thread while this one waits.
    for (int i = 0; i < 200 && __atomic_load_n(&layout.Registration().requests, __ATOMIC_SEQ_CST) == 0; ++i)
      Sleep(50);
  } else {
    run.notifiedInTime = WaitForSingleObject(NotifiedEvent(), 20000) == kWaitObject0;
  }
  HostMessage close = EventMessage(kEventClose);
  const DWORD start = GetTickCount();
  run.closeResult = policy->HandleMessage(&close);
  // Unsigned subtraction stays right even if the tick counter wraps to 0 during the close.
  run.closeMs = GetTickCount() - start;
  // Read after close has returned, as the baseline for proving that no bus call follows.
  run.busCallsAtClose = BusCalls();
  // The object's code lives in the plug-in, so the last Release must come before Unload.
  run.releaseResult = policy->Release();
  plugin.Unload();
  return run;
}

void CheckReceived(const char* what, const ReceivedBytes<4096>& field, const char* expected) {
  CheckBytes(what, field.bytes, field.size, expected);
}

// The document the registration double received, exactly, with its count and the zero after it.
void CheckRegInfo(const RegistrationControl& registration, const char* items) {
  static char expected[8192];
  int size = CopyText(expected, sizeof expected, kDocumentStart);
  size += CopyText(expected + size, static_cast<int>(sizeof expected) - size, items);
  size += CopyText(expected + size, static_cast<int>(sizeof expected) - size, kDocumentEnd);
  CheckNumber("SendReRegInfo calls", registration.regInfoCalls, 1);
  CheckBytes("the RegInfo document", registration.regInfo.bytes, registration.regInfo.size, expected, size);
  CheckNumber("the count SendReRegInfo received", registration.regInfoLength, size);
  CheckNumber("the byte after the counted ones", registration.byteAfterRegInfo, 0);
}

void CheckRequestCall(const RegistrationControl& registration) {
  CheckNumber("CreateRegistInterface calls", registration.createCalls, 1);
  // The int 1 as it lies in memory, low byte first. The size is given explicitly, because the
  // overload that measures its expected text would stop at the first zero byte.
  const char one[4] = {1, 0, 0, 0};
  CheckBytes("CreateRegistInterface's argument", registration.createArgument.bytes,
             registration.createArgument.size, one, 4);
  CheckNumber("SendRequest calls", registration.requests, 1);
  CheckNumber("calls of the interface's first three operations", registration.wrongSlotCalls, 0);
  CheckBytes("the request code", registration.code.bytes, registration.code.size, "00FFEE00");
  CheckBytes("the request sub-code", registration.subCode.bytes, registration.subCode.size, "1");
  CheckNumber("the answer pointer held null on entry", registration.answerPointerWasNull, 1);
  CheckNumber("the answer value held 0 on entry", registration.valueOnEntry, 0);
}

// Checks the timely wait as well as the count, so a missing notification and a repeated one both
// fail.
void CheckNotification(const PolicyRun& run) {
  Check(run.notifiedInTime, "the host was notified within 20 s");
  CheckNumber("notifications", NotificationCount(), 1);
  const Notification notification = LastNotification();
  CheckNumber("notification value 1", notification.a, 768);
  CheckNumber("notification value 2", notification.b, 4);
  Check(notification.c == nullptr, "notification value 3 is null");
  CheckNumber("notification value 4", notification.d, 0);
}

void CheckObjectEnd(const PolicyRun& run, AgentLayout& layout) {
  CheckNumber("close", run.closeResult, 0);
  CheckNumber("the last Release", run.releaseResult, 0);
  // GetModuleHandleW adds no reference, so looking a module up does not itself keep it loaded.
  // RunPolicy has already unloaded the session's plug-in here.
  Check(GetModuleHandleW(layout.PluginPath()) == nullptr, "the plug-in is unloaded");
  Check(GetModuleHandleW(layout.RegistrationPath()) == nullptr, "the registration library is released");
}

void CheckRecordedTime(AgentLayout& layout) {
  wchar_t time[64];
  layout.RecordValue(L"time", time, 64);
  // Only the length is compared, since the content depends on when the test runs.
  CheckNumber("the record's time stamp has 19 characters", Length(time), 19);
}

}  // namespace

// Follows one number through the whole cycle with registtype "0": the lookup double supplies
// E1001, the request carries it as workId, the scripted answer becomes the two document items, and
// the record ends with usercode E1001 and the policy's crc C1.
void EmployeeNumberCase(AgentLayout& layout) {
  layout.Reset("E1001", "{\"user\":{\"name\":\"张三\",\"tel\":\"021\"}}");
  const PolicyRun run = RunPolicy(layout, L"0", false);
  RegistrationControl& registration = layout.Registration();
  CheckNotification(run);
  CheckNumber("nax_get_current_user2 calls", layout.UserLookup().calls, 1);
  CheckNumber("its buffer arrived zero-filled", layout.UserLookup().bufferWasZero, 1);
  CheckRequestCall(registration);
  // The expected request ends in a line feed, which counts as one of the compared bytes.
  CheckReceived("the request", registration.request, "{\"step\":\"checkWorkId\",\"workId\":\"E1001\"}\n");
  CheckRegInfo(registration,
               "<Item title=\"姓名\" key=\"holderName\" value=\"张三\"/>"
               "<Item title=\"联系电话\" key=\"tel\" value=\"021\"/>");
  // The record starts empty, so the expected lines include the one for a first policy and the one
  // for a number that differs from the record.
  static const wchar_t* const expected[] = {
      L"域信息重新注册策略-策略开启",
      L"域信息重新注册策略-第一次下策略",
      L"域信息重新注册策略-加载NAXGetUserDll.dll",
      L"域信息重新注册策略-获取nax_get_current_user2函数地址",
      L"域信息重新注册策略-获取员工编号-E1001",
      L"域信息重新注册策略-获取员工编号和本地记录的不一样，更新到服务器",
      L"域信息重新注册策略-ini 1",
      L"域信息重新注册策略-服务器返回-{\"user\":{\"name\":\"张三\",\"tel\":\"021\"}}",
      L"域信息重新注册策略-发送Dovrin数据-<?xml version=\"1.0\" encoding=\"UTF-8\" ?><RegInfo><Item "
      L"title=\"姓名\" key=\"holderName\" value=\"张三\"/><Item title=\"联系电话\" key=\"tel\" "
      L"value=\"021\"/></RegInfo>",
      L"域信息重新注册策略-重新注册成功",
      L"域信息重新注册策略-通知框架成功"};
  CheckCycleLines(expected, sizeof expected / sizeof expected[0]);
  CheckLogQueries();
  wchar_t value[64];
  layout.RecordValue(L"crc", value, 64);
  CheckWide("the record's crc", value, L"C1");
  layout.RecordValue(L"usercode", value, 64);
  CheckWide("the record's usercode", value, L"E1001");
  CheckRecordedTime(layout);
  CheckObjectEnd(run, layout);
  // Unlike the registration library, this one must still be found after the unload, so the lookup
  // expects a handle here.
  Check(GetModuleHandleW(layout.UserLookupPath()) != nullptr,
        "the user-lookup library stays loaded for the life of the process");
}

// With registtype "1" the identity is the console user's name, so the request and one log line are
// built at run time rather than written as constants.
void DomainAccountCase(AgentLayout& layout) {
  wchar_t user[256] = {};
  // GetUserNameW takes the buffer size in characters, here 256 including the terminator.
  DWORD capacity = 256;
  if (!Check(GetUserNameW(user, &capacity) != 0, "the console user's name"))
    return;
  // {"adAccount":"<user>","step":"checkWorkId"} and a line feed; Wine's user names are ASCII.
  static char request[512];
  int size = CopyText(request, sizeof request, "{\"adAccount\":\"");
  // Stopping at 400 leaves 112 bytes of the buffer, ample for the 24-byte tail and its terminator.
  for (int i = 0; user[i] != 0 && size < 400; ++i)
    request[size++] = static_cast<char>(user[i]);
  CopyText(request + size, static_cast<int>(sizeof request) - size, "\",\"step\":\"checkWorkId\"}\n");

  // The user is an array here, and the expected document comes from its last element: name B with
  // an empty tel. The 1 of the first element must not carry over.
  layout.Reset("", "{\"user\":[{\"name\":\"A\",\"tel\":\"1\"},{\"name\":\"B\"}]}");
  const PolicyRun run = RunPolicy(layout, L"1", false);
  RegistrationControl& registration = layout.Registration();
  CheckNotification(run);
  CheckNumber("nax_get_current_user2 is not asked", layout.UserLookup().calls, 0);
  CheckRequestCall(registration);
  CheckReceived("the request", registration.request, request);
  CheckRegInfo(registration,
               "<Item title=\"姓名\" key=\"holderName\" value=\"B\"/>"
               "<Item title=\"联系电话\" key=\"tel\" value=\"\"/>");
  static wchar_t userLine[512];
  const int prefix = CopyText(userLine, 512, L"域信息重新注册策略-获取当前域用户名-");
  CopyText(userLine + prefix, 512 - prefix, user);
  // These lines are searched for by text, so their positions in the log are not checked here.
  Check(FindCycleLine(L"域信息重新注册策略-Quessa") >= 0, "the domain-account mode's line");
  Check(FindCycleLine(userLine) >= 0, "the console user's line");
  Check(FindCycleLine(L"域信息重新注册策略-通知框架成功") >= 0, "the notification's line");
  CheckLogQueries();
  wchar_t value[256];
  layout.RecordValue(L"name", value, 256);
  CheckWide("the record's name", value, user);
  layout.RecordValue(L"usercode", value, 256);
  // Reset emptied the section, and in this mode the account is stored under name instead, so
  // usercode must read as empty.
  CheckWide("no usercode in the record", value, L"");
  CheckRecordedTime(layout);
  CheckObjectEnd(run, layout);
}

// Closes the object while its worker is stuck in SendRequest. The first half checks that close
// gives up in time and that the libraries stay loaded for the worker; the second waits for the
// worker to return and checks that it does nothing visible and that both libraries then go.
void BlockingCloseCase(AgentLayout& layout) {
  layout.Reset("E1001", "{}");
  RegistrationControl& registration = layout.Registration();
  // Set after Reset, which zeroes the block. At 6000 ms the call far outlasts the 3500 ms allowed
  // for close, so a close that waited for the worker would fail the time check.
  registration.blockMs = 6000;
  const PolicyRun run = RunPolicy(layout, L"0", true);
  CheckNumber("SendRequest had the request when close came", registration.requests, 1);
  // Still 0 means the request was blocked throughout the close and release, so the timing really
  // measured an abandoned worker.
  Check(__atomic_load_n(&registration.requestsReturned, __ATOMIC_SEQ_CST) == 0,
        "close came while SendRequest blocked");
  Print("      close took ");
  PrintNumber(run.closeMs);
  Print(" ms\n");
  Check(run.closeMs <= 3500, "close returned within about 3000 ms");
  // Taken while the worker is still blocked, so a line logged after the close line would already
  // show here as the last one.
  CheckLine("the close line is the last line", LineCount() - 1, 0x10000, ".\\domainfun.cpp",
            L"域信息重新注册策略:close");
  CheckNumber("close", run.closeResult, 0);
  CheckNumber("the last Release", run.releaseResult, 0);
  Check(GetModuleHandleW(layout.PluginPath()) != nullptr, "the abandoned worker keeps the plug-in loaded");
  Check(GetModuleHandleW(layout.RegistrationPath()) != nullptr,
        "and the registration library it is blocked in");

  // The abandoned worker comes back from the double and must stay silent.
  for (int i = 0; i < 300 && __atomic_load_n(&registration.requestsReturned, __ATOMIC_SEQ_CST) == 0; ++i)
    Sleep(50);
  // The loop above waits up to 300 times 50 ms, 15 s, which leaves ample room beyond the 6000 ms
  // block.
  Check(__atomic_load_n(&registration.requestsReturned, __ATOMIC_SEQ_CST) == 1, "the blocked call came back");
  // Gives the returned worker a second to end, and to make any stray call, before the counters and
  // modules are read.
  Sleep(1000);
  // The bus's call count is never reset, so the difference from the baseline is what shows
  // silence, whatever code a late call might use.
  CheckNumber("bus calls after close", BusCalls() - run.busCallsAtClose, 0);
  CheckNumber("SendReRegInfo calls", registration.regInfoCalls, 0);
  CheckNumber("notifications", NotificationCount(), 0);
  wchar_t value[64];
  layout.RecordValue(L"usercode", value, 64);
  // The lookup double was scripted with E1001 here too, but without a completed registration the
  // number must not reach the record.
  CheckWide("no usercode in the record", value, L"");
  Check(GetModuleHandleW(layout.PluginPath()) == nullptr, "the plug-in is gone once the worker ended");
  Check(GetModuleHandleW(layout.RegistrationPath()) == nullptr, "and so is the registration library");
}

}  // namespace msvc_abi
