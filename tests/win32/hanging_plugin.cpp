// A plug-in whose execute message never returns, for orvel-host's watchdog: it hands out working objects,
// answers open and close at once, and blocks forever in HandleMessage on execute, as a plug-in stuck in a
// lock or a blocking call would. Built with ORVEL_CRASH_ON_EXECUTE it writes through a null pointer there
// instead, as a faulty plug-in would. When MinGW's shared GCC runtime was in the process before the plug-in
// was loaded, it says so in a line before that, so that a host's preloading can be seen from inside.
#include <windows.h>

#include <cstdarg>
#include <cstdint>

#include "host/policy_message.h"
#include "host/vesk_object.h"

namespace {

constexpr int32_t kExecute = 0x201C501;
orvel::BusFunction theBus = nullptr;

// One log line through the host's bus, as the real plug-in writes them: the format's arguments travel as
// a va_list.
void Log(const wchar_t* format, ...) {
  if (theBus == nullptr)
    return;
  va_list args;
  va_start(args, format);
  theBus(0x700002, kExecute, 0x10001u, ".\\hanging_plugin.cpp", __LINE__, format, args);
  va_end(args);
}
// Found when the DLL is loaded, before anything of the plug-in runs.
const bool runtimeBeforeUs = GetModuleHandleW(L"libgcc_s_dw2-1.dll") != nullptr;

#if defined(ORVEL_CRASH_ON_EXECUTE)
void* volatile nowhere = nullptr;
const wchar_t kWhat[] = L"crashing";
#else
const wchar_t kWhat[] = L"hanging";
#endif

class HangingObject final : public orvel::IFunPlugin {
 public:
  void SetObjectId(int32_t) override {}
  int32_t GetObjectId() override { return 0; }
  int32_t AddRef() override { return 1; }
  int32_t QueryReserved() override { return 0; }
  void FinalRelease() override {}
  int32_t Release() override { return 0; }
  uint32_t GetReservedWord() override { return 0; }
  void SetMainBusCall(orvel::BusFunction bus) override { theBus = bus; }
  int32_t ReservedCall(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
  void ReservedNotify(uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void ReservedSignal(uint32_t, uint32_t) override {}
  int32_t QueryReservedOut(uint32_t, int32_t*) override { return 0; }
  int32_t SetHostValue(void*) override { return 0; }
  int32_t HandleMessage(orvel::PolicyMessage* message) override {
    int32_t code = 0;
    if (message != nullptr && message->GetEventCode(&code) && code == kExecute) {
      if (runtimeBeforeUs)
        Log(L"libgcc_s_dw2-1.dll was loaded before the plug-in");
      Log(L"%s in execute", kWhat);
#if defined(ORVEL_CRASH_ON_EXECUTE)
      *static_cast<volatile int*>(nowhere) = 1;
#endif
      Sleep(INFINITE);
    }
    return 1;
  }
  int32_t ReservedExtCall(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {
    return 0;
  }
};

HangingObject theObject;

}  // namespace

extern "C" __declspec(dllexport) void* __cdecl CreateFunPlugin(unsigned int) {
  return &theObject;
}
