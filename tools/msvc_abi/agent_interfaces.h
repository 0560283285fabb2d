// The plug-in's objects and the host's callbacks as the agent declares them, compiled here by clang in
// MSVC mode: the agent's compiler lays out the tables and passes the arguments, so a plug-in that misreads
// that ABI fails against this host. The interfaces are never instantiated here (the plug-in makes the
// objects), so they carry no table of their own and need no _purecall.
#pragma once

#include "tools/msvc_abi/windows_api.h"

namespace msvc_abi {

class HostMessage;

// The host's single callback: log lines (0x700003 asks, 0x700002 writes) and notifications (259).
using BusFunction = int(__cdecl*)(int code, ...);

class __declspec(novtable) IVeskObject {
 public:
  virtual void SetObjectId(int id) = 0;
  virtual int GetObjectId() = 0;
  virtual int AddRef() = 0;
  virtual int QueryReserved() = 0;
  virtual void FinalRelease() = 0;
  virtual int Release() = 0;
  virtual unsigned GetReservedWord() = 0;
  virtual void SetMainBusCall(BusFunction bus) = 0;
  virtual int ReservedCall(int a, int b, int c, int d) = 0;
  virtual void ReservedNotify(int a, int b, int c, int d) = 0;
  virtual void ReservedSignal(int a, int b) = 0;
};

class __declspec(novtable) IFunPlugin : public IVeskObject {
 public:
  virtual int QueryReservedOut(int ignored, int* out) = 0;
  virtual int SetHostValue(void* value) = 0;
  virtual int HandleMessage(HostMessage* message) = 0;
  virtual int ReservedExtCall(int a, int b, int c, int d, int e) = 0;
};

// The policy object's own operations, after the interface ones.
class __declspec(novtable) IPolicyObject : public IFunPlugin {
 public:
  virtual const wchar_t* GetPolicyIdText() = 0;
  virtual short GetPolicyFunctionId() = 0;
  virtual int GetPluginId() = 0;
  virtual const char* GetNarrowText() = 0;
  virtual int ReservedCheck(int ignored) = 0;
};

using CreateFunPluginFn = IVeskObject*(__cdecl*)(unsigned pluginId);

constexpr unsigned kPolicyPluginId = 0x201C5;
constexpr unsigned kBusHandoverPluginId = 0xFF000001;
constexpr int kModuleId = 0x201C501;
constexpr int kEventOpen = 3;
constexpr int kEventClose = 4;
constexpr int kEventExecute = 0x201C501;

}  // namespace msvc_abi
