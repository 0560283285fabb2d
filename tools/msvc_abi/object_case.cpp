/*
 * Drives one load of the plug-in through its object interfaces, from the bus handover to the
 * unload. The handover comes first because the message checks read the lines the bus received. A
 * second policy object is made only to show that it is distinct and is released at once; the first
 * goes through the interface checks and then the messages. That order matters: the interface
 * checks expect an object id of -1, which the execute message changes, and the line indexes count
 * from an empty log.
 */
#include "tools/msvc_abi/agent_bus.h"
#include "tools/msvc_abi/checks.h"
#include "tools/msvc_abi/freestanding.h"
#include "tools/msvc_abi/host_cases.h"
#include "tools/msvc_abi/line_checks.h"
#include "tools/msvc_abi/plugin_session.h"

namespace msvc_abi {
namespace {

void HandOverChecks(PluginSession& plugin) {
  CheckNumber("CreateFunPlugin(0) gives null", plugin.Create(0) == nullptr, 1);
  // 0x201C501 is the identifier that log lines and objects carry; policy objects are created with
  // 0x201C5, so it has to be refused here.
  CheckNumber("CreateFunPlugin(0x201C501) gives null", plugin.Create(0x201C501) == nullptr, 1);
  IVeskObject* handover = plugin.Create(kBusHandoverPluginId);
  Check(handover != nullptr && handover == plugin.Create(kBusHandoverPluginId),
        "CreateFunPlugin(0xFF000001) gives the one process-wide object");
  if (handover == nullptr)
    return;
  // The count starts at 1, so AddRef gives 2 and the first Release gives 1.
  CheckNumber("the hand-over object's AddRef", handover->AddRef(), 2);
  CheckNumber("its Release", handover->Release(), 1);
  CheckNumber("a Release that would free the static object keeps it at 1", handover->Release(), 1);
  handover->SetMainBusCall(&AgentBus);
  // The open line checked in MessageChecks arrives only if this null left AgentBus in place.
  handover->SetMainBusCall(nullptr);  // ignored: the bus stays
}

void InterfaceChecks(IPolicyObject* policy) {
  CheckNumber("GetObjectId of a fresh object", policy->GetObjectId(), -1);
  CheckNumber("GetReservedWord", policy->GetReservedWord(), 0);
  CheckNumber("QueryReserved", policy->QueryReserved(), 0);
  CheckNumber("AddRef", policy->AddRef(), 2);
  CheckNumber("Release", policy->Release(), 1);
  // Starts at 99 so that the 0 checked after the call must have been written by it.
  int out = 99;
  CheckNumber("QueryReservedOut(7, &out)", policy->QueryReservedOut(7, &out), 4);
  CheckNumber("QueryReservedOut wrote 0", out, 0);
  CheckNumber("QueryReservedOut(7, null)", policy->QueryReservedOut(7, nullptr), 4);
  CheckNumber("SetHostValue(null)", policy->SetHostValue(nullptr), 1);
  CheckNumber("SetHostValue(&out)", policy->SetHostValue(&out), 0);
  CheckNumber("ReservedCall", policy->ReservedCall(1, 2, 3, 4), 0);
  policy->ReservedNotify(1, 2, 3, 4);
  policy->ReservedSignal(1, 2);
  CheckNumber("ReservedExtCall", policy->ReservedExtCall(1, 2, 3, 4, 5), 0);
  CheckNumber("ReservedCheck", policy->ReservedCheck(9), 1);
  const char* narrow = policy->GetNarrowText();
  Check(narrow != nullptr && narrow[0] == 0, "GetNarrowText gives empty text");
  // Still -1 at this point; MessageChecks sees the same method give kModuleId once an execute
  // message has set the object id.
  CheckNumber("GetPluginId follows GetObjectId", policy->GetPluginId(), -1);
}

void MessageChecks(IPolicyObject* policy) {
  // The check below uses the difference, so bus calls made before this point do not matter.
  const int callsBefore = BusCalls();
  // A null message is answered with 5, while a message with no event code or an unknown one is
  // answered with 0.
  CheckNumber("HandleMessage(null)", policy->HandleMessage(nullptr), 5);
  HostMessage withoutCode(false, 0);
  CheckNumber("a message whose GetEventCode answers FALSE", policy->HandleMessage(&withoutCode), 0);
  HostMessage unknown = EventMessage(5);
  CheckNumber("event code 5", policy->HandleMessage(&unknown), 0);
  CheckNumber("none of them reached the bus", BusCalls() - callsBefore, 0);

  HostMessage open = EventMessage(kEventOpen);
  CheckNumber("open", policy->HandleMessage(&open), 0);
  CheckNumber("open wrote one line", LineCount(), 1);
  CheckLine("the open line", 0, 0x10000, ".\\domainfun.cpp", L"域信息重新注册策略:Open");

  // A disabled policy whose worker ends at once: the reading of the message is all that happens.
  static const NamedText attributes[] = {{L"plcId", L"P-9"}, {L"plcCRC", L"C9"}, {L"state", L"disable"}};
  static const NamedText parameters[] = {{L"cycleTime", L"0"}, {L"forcetime", L"1"}};
  HostMessage execute = EventMessage(kEventExecute);
  // The function id is negative on purpose: -2 widened with its sign to 32 bits and printed
  // unsigned is 4294967294, as the line checked below expects. Widened without the sign, the short
  // 0xFFFE would print as 65534.
  execute.FunctionId(-2).Attributes(attributes, 3).Parameters(parameters, 2);
  CheckNumber("execute", policy->HandleMessage(&execute), 0);
  CheckNumber("execute set the object id", policy->GetObjectId(), kModuleId);
  CheckNumber("GetPluginId", policy->GetPluginId(), kModuleId);
  CheckWide("GetPolicyIdText", policy->GetPolicyIdText(), L"P-9");
  CheckNumber("GetPolicyFunctionId", policy->GetPolicyFunctionId(), -2);
  CheckNumber("GetContent's capacity", execute.ContentCapacity(), 1024);
  CheckNumber("GetContent's flag", execute.ContentFlag(), 1);
  struct Expected {
    const wchar_t* name;
    int capacity;
  };
  static const Expected reads[] = {
      {L"plcId", 200}, {L"plcCRC", 260}, {L"state", 20}, {L"cycleTime", 512}, {L"forcetime", 512}};
  // Looks up the first logged read of each name, so neither the order of the reads nor a repeated
  // read affects the verdict. The capacity and zero-fill checks are left out when the name was not
  // read at all.
  for (const Expected& read : reads) {
    int found = -1;
    for (int i = 0; i < execute.ReadCount() && found < 0; ++i) {
      if (SameText(execute.Reads()[i].name, read.name))
        found = i;
    }
    Print("      ");
    PrintWide(read.name);
    Print(":\n");
    Check(found >= 0, "  read");
    if (found >= 0) {
      CheckNumber("  with the capacity", execute.Reads()[found].capacity, read.capacity);
      CheckNumber("  into a zero-filled buffer", execute.Reads()[found].bufferWasZero, 1);
    }
  }
  CheckLine("the execute line", 1, 0x10000, ".\\domainfun.cpp", L"域信息重新注册策略:执行");
  CheckLine("the function id travels through the va_list with its sign", 2, 0x10001,
            ".\\policy\\settings_reader.cpp", L"域信息重新注册策略-plcId-P-9-funid-4294967294l");

  HostMessage close = EventMessage(kEventClose);
  CheckNumber("close", policy->HandleMessage(&close), 0);
  // Located from the end of the log instead of by a fixed index, which also shows that nothing had
  // been written after it by then.
  CheckLine("the close line comes last", LineCount() - 1, 0x10000, ".\\domainfun.cpp",
            L"域信息重新注册策略:close");
  CheckCycleLines(nullptr, 0);  // a cycle time of 0 ends the worker before any cycle
  // Compares totals over the whole log, so it comes after the last message.
  CheckLogQueries();
}

}  // namespace

void ObjectCase(AgentLayout& layout) {
  layout.Reset("", "{}");
  PluginSession plugin(layout.PluginPath());
  if (!plugin.Loaded())
    return;
  HandOverChecks(plugin);
  IPolicyObject* policy = plugin.CreatePolicy();
  // On this early return the session's destructor still unloads the plug-in.
  if (!Check(policy != nullptr, "CreateFunPlugin(0x201C5) gives a policy object"))
    return;
  IPolicyObject* second = plugin.CreatePolicy();
  Check(second != nullptr && second != policy, "each CreateFunPlugin(0x201C5) gives a new object");
  if (second != nullptr)
    CheckNumber("a Release that brings the count to 0", second->Release(), 0);
  InterfaceChecks(policy);
  MessageChecks(policy);
  // The object's virtual functions live in the DLL, so its last Release has to come before Unload.
  CheckNumber("the last Release", policy->Release(), 0);
  plugin.Unload();
  // FreeLibrary only drops one reference; a null handle here shows that no other load kept the
  // module in the process.
  Check(GetModuleHandleW(layout.PluginPath()) == nullptr, "the plug-in is unloaded");
}

}  // namespace msvc_abi
