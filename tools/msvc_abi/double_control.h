// How the MSVC-mode host scripts the MSVC-mode doubles of the agent's libraries and reads what they
// received. The control blocks live in the host executable, which exports one function per double that
// hands its block out; a double finds it through the executable of the process that loaded it. So the host
// never loads a double itself: only the plug-in does, and whether the plug-in releases the registration
// library, or keeps it for a worker it abandoned, shows in the process's module list.
//
// Received texts are kept as raw bytes, cut to the capacity of their field; `size` counts what arrived.
#pragma once

namespace msvc_abi {

template <int Capacity>
struct ReceivedBytes {
  int size;  // bytes that arrived; -1 when the pointer was null
  char bytes[Capacity];
};

struct RegistrationControl {
  // The script, read on every call.
  char answer[4096];    // SendRequest's answer text; handed out until the next request
  int answerIsNull;     // SendRequest leaves the answer pointer null
  int status;           // SendRequest's status
  int accept;           // SendReRegInfo's result
  int blockMs;          // SendRequest blocks this long after recording what it received
  int interfaceIsNull;  // CreateRegistInterface gives null

  // The record.
  int createCalls;
  ReceivedBytes<4> createArgument;
  int wrongSlotCalls;  // calls of the interface's first three operations, which the plug-in never makes
  int requests;
  ReceivedBytes<64> code;
  ReceivedBytes<64> subCode;
  ReceivedBytes<4096> request;
  int answerPointerWasNull;  // the answer pointer variable held null on entry
  int valueOnEntry;
  int requestsReturned;  // SendRequest calls that came back, after blocking when scripted
  int regInfoCalls;
  int regInfoLength;  // the count SendReRegInfo received
  ReceivedBytes<8192> regInfo;
  int byteAfterRegInfo;  // the byte just after the counted ones
};

struct UserLookupControl {
  char number[512];  // written into the caller's buffer, terminated
  int result;        // nax_get_current_user2's answer
  int calls;
  int bufferWasZero;  // all 512 bytes of the buffer were 0 on the last call's entry
};

using RegistrationControlFn = RegistrationControl*(__cdecl*)();
using UserLookupControlFn = UserLookupControl*(__cdecl*)();
constexpr char kRegistrationControlExport[] = "RegistrationDoubleControl";
constexpr char kUserLookupControlExport[] = "UserLookupDoubleControl";

}  // namespace msvc_abi
