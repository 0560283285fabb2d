// The plug-in's objects seen the way the agent sees them: a pointer to a table of operations, called by
// slot number with the thiscall convention. Deliberately independent of the plug-in's own declarations,
// so that a reordered table or a changed convention fails here.
#pragma once

#include <windows.h>

#include <cstdint>

namespace orvel::hostview {

// Slots of the object tables.
enum Slot : int {
  kSetObjectId = 0,
  kGetObjectId,
  kAddRef,
  kQueryReserved,
  kFinalRelease,
  kRelease,
  kGetReservedWord,
  kSetMainBusCall,
  kReservedCall,
  kReservedNotify,
  kReservedSignal,
  kQueryReservedOut,
  kSetHostValue,
  kHandleMessage,
  kReservedExtCall,
  kGetPolicyIdText,
  kGetPolicyFunctionId,
  kGetPluginId,
  kGetNarrowText,
  kReservedCheck,
};

template <typename Result, typename... Args>
Result Call(void* object, int slot, Args... args) {
  using Operation = Result(__thiscall*)(void*, Args...);
  void** table = *static_cast<void***>(object);
  return reinterpret_cast<Operation>(table[slot])(object, args...);
}

using CreateFunPluginFn = void*(__cdecl*)(unsigned int);

}  // namespace orvel::hostview
