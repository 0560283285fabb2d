// A double of the agent's registration library "kelmRegist.dll" built by clang in MSVC mode, so that its
// interface object, calling conventions and exports are those of the agent's own compiler. The host
// scripts it and reads what it received through the control block it exports (double_control.h).
#include "tools/msvc_abi/double_control.h"
#include "tools/msvc_abi/freestanding.h"
#include "tools/msvc_abi/windows_api.h"

namespace {

using msvc_abi::ReceivedBytes;

// The host's block; a host without one gets a block of the double's own, zero-initialised like every
// static here (the DLL has no dynamic initialisers and links without an entry point).
msvc_abi::RegistrationControl& Control() {
  static msvc_abi::RegistrationControl detached;
  auto hostControl = reinterpret_cast<msvc_abi::RegistrationControlFn>(
      GetProcAddress(GetModuleHandleW(nullptr), msvc_abi::kRegistrationControlExport));
  return hostControl != nullptr ? *hostControl() : detached;
}

template <int Capacity>
void Keep(ReceivedBytes<Capacity>& field, const void* data, int size) {
  if (data == nullptr) {
    field.size = -1;
    return;
  }
  field.size = size;
  const int kept = size < Capacity ? size : Capacity;
  memcpy(field.bytes, data, static_cast<__SIZE_TYPE__>(kept));
}

template <int Capacity>
void KeepText(ReceivedBytes<Capacity>& field, const char* text) {
  Keep(field, text, msvc_abi::Length(text));
}

// The library's interface object as the agent's compiler lays it out: one table pointer, SendRequest in
// the fourth slot, thiscall throughout.
class RegistInterface {
 public:
  constexpr RegistInterface() = default;
  virtual int FirstOperation() { return WrongSlot(); }
  virtual int SecondOperation() { return WrongSlot(); }
  virtual int ThirdOperation() { return WrongSlot(); }
  virtual int SendRequest(const char* code,
                          const char* subCode,
                          char** answer,
                          int* value,
                          const char* request) {
    msvc_abi::RegistrationControl& control = Control();
    KeepText(control.code, code);
    KeepText(control.subCode, subCode);
    KeepText(control.request, request);
    control.answerPointerWasNull = answer != nullptr && *answer == nullptr;
    control.valueOnEntry = value != nullptr ? *value : -1;
    __atomic_fetch_add(&control.requests, 1, __ATOMIC_SEQ_CST);
    if (answer != nullptr)
      *answer = control.answerIsNull != 0 ? nullptr : control.answer;
    if (control.blockMs > 0)
      Sleep(static_cast<msvc_abi::DWORD>(control.blockMs));
    __atomic_fetch_add(&control.requestsReturned, 1, __ATOMIC_SEQ_CST);
    return control.status;
  }

 private:
  static int WrongSlot() {
    __atomic_fetch_add(&Control().wrongSlotCalls, 1, __ATOMIC_SEQ_CST);
    return -1;
  }
};

constinit RegistInterface theInterface;

}  // namespace

extern "C" {

void* __cdecl CreateRegistInterface(int* argument) {
  msvc_abi::RegistrationControl& control = Control();
  Keep(control.createArgument, argument, sizeof *argument);
  __atomic_fetch_add(&control.createCalls, 1, __ATOMIC_SEQ_CST);
  return control.interfaceIsNull != 0 ? nullptr : &theInterface;
}

int __cdecl SendReRegInfo(const char* data, int length) {
  msvc_abi::RegistrationControl& control = Control();
  control.regInfoLength = length;
  Keep(control.regInfo, data, length > 0 ? length : 0);
  control.byteAfterRegInfo = data != nullptr && length >= 0 ? static_cast<unsigned char>(data[length]) : -1;
  __atomic_fetch_add(&control.regInfoCalls, 1, __ATOMIC_SEQ_CST);
  return control.accept;
}
}
