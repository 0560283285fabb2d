// The recording proxy of the registration library "kelmRegist.dll": orvel-host puts it in the agent folder
// under the library's name and the integrator's own library in "integrator\kelmRegist.dll" beside it. The
// plug-in loads the proxy; the proxy loads the library on the first call and forwards CreateRegistInterface,
// the interface object's SendRequest (its fourth slot, thiscall) and SendReRegInfo with every argument and
// result unchanged, recording what passes as the double does ("received\kelmRegist-<what>-<n>.bin", see
// tools/doubles/kelm_regist), so that a scenario's expectations read the same either way:
//   create, interface       the argument's 4 bytes (empty for null); 1 when an object came back, else 0
//   code, subcode, request, value    SendRequest's arguments on entry
//   answer, status, returned         what it gave back: the answer's bytes (none for a null pointer), the
//                                    result's 4 bytes, and an empty file once it returned
//   reginfo, reginfo_length, reginfo_zero, accepted    SendReRegInfo's document, count, the byte after it
//                                    and its result
//   proxy_error             why a call could not be forwarded (the library does not load, an export is
//                           missing), for orvel-host to fail the run with
// The interface object's other slots jump straight to the library's, whatever their arguments.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "tools/doubles/common/double_script.h"

namespace {

constexpr wchar_t kName[] = L"kelmRegist";

void Record(const wchar_t* what, const void* data, size_t size) {
  orvel::doubles::Record(kName, what, data, size);
}

void RecordText(const wchar_t* what, const char* text) {
  Record(what, text, text != nullptr ? std::strlen(text) : 0);
}

void RecordNumber(const wchar_t* what, int32_t value) {
  Record(what, &value, sizeof value);
}

// The call being forwarded and its thread, so that a crash inside the library is reported as the
// library's (OrvelProxyCall).
std::atomic<DWORD> callThread{0};
std::atomic<const char*> callName{nullptr};

class Forwarding {
 public:
  explicit Forwarding(const char* name) {
    callName = name;
    callThread = GetCurrentThreadId();
  }
  ~Forwarding() {
    callThread = 0;
    callName = nullptr;
  }
  Forwarding(const Forwarding&) = delete;
  Forwarding& operator=(const Forwarding&) = delete;
};

using CreateFn = void*(__cdecl*)(int32_t*);
using SendReRegInfoFn = int32_t(__cdecl*)(const char*, int32_t);
using SendRequestFn =
    int32_t(__attribute__((thiscall)) *)(void*, const char*, const char*, char**, int32_t*, const char*);

// The library, loaded once from beside the proxy; freed with the proxy.
std::mutex loading;
HMODULE library = nullptr;
bool loadFailed = false;

void* Export(const char* name) {
  {
    std::lock_guard<std::mutex> lock(loading);
    if (library == nullptr && !loadFailed) {
      const std::wstring path = orvel::doubles::ModuleFolder() + L"\\integrator\\kelmRegist.dll";
      Forwarding forwarding("LoadLibrary (its DllMain)");
      library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
      if (library == nullptr) {
        loadFailed = true;
        const std::string error =
            "cannot load the registration library: error " + std::to_string(GetLastError());
        Record(L"proxy_error", error.data(), error.size());
      }
    }
  }
  if (library == nullptr)
    return nullptr;
  void* found = reinterpret_cast<void*>(GetProcAddress(library, name));
  if (found == nullptr) {
    const std::string error = std::string("the registration library has no export ") + name;
    Record(L"proxy_error", error.data(), error.size());
  }
  return found;
}

// The object handed to the plug-in: its table, then the library's object it stands for.
struct ProxyInterface {
  void* const* table;
  void* real;
};

int32_t __attribute__((thiscall)) ProxySendRequest(ProxyInterface* self,
                                                   const char* code,
                                                   const char* subCode,
                                                   char** answer,
                                                   int32_t* value,
                                                   const char* request) {
  RecordText(L"code", code);
  RecordText(L"subcode", subCode);
  RecordText(L"request", request);
  Record(L"value", value, value != nullptr ? sizeof *value : 0);
  const auto send = reinterpret_cast<SendRequestFn>((*static_cast<void* const* const*>(self->real))[3]);
  int32_t status = 0;
  {
    Forwarding forwarding("SendRequest");
    status = send(self->real, code, subCode, answer, value, request);
  }
  if (answer != nullptr && *answer != nullptr)
    RecordText(L"answer", *answer);
  RecordNumber(L"status", status);
  Record(L"returned", nullptr, 0);
  return status;
}

}  // namespace

// The other slots: `this` becomes the library's object, then on to the same slot of its table.
#define ORVEL_PROXY_SLOT(n)              \
  extern "C" void orvel_proxy_slot##n(); \
  asm(".text\n"                          \
      ".globl _orvel_proxy_slot" #n      \
      "\n"                               \
      "_orvel_proxy_slot" #n             \
      ":\n"                              \
      "  movl 4(%ecx), %ecx\n"           \
      "  movl (%ecx), %eax\n"            \
      "  jmp *(4*" #n ")(%eax)\n");
ORVEL_PROXY_SLOT(0)
ORVEL_PROXY_SLOT(1)
ORVEL_PROXY_SLOT(2)
ORVEL_PROXY_SLOT(4)
ORVEL_PROXY_SLOT(5)
ORVEL_PROXY_SLOT(6)
ORVEL_PROXY_SLOT(7)

namespace {

void* const kTable[] = {
    reinterpret_cast<void*>(&orvel_proxy_slot0), reinterpret_cast<void*>(&orvel_proxy_slot1),
    reinterpret_cast<void*>(&orvel_proxy_slot2), reinterpret_cast<void*>(&ProxySendRequest),
    reinterpret_cast<void*>(&orvel_proxy_slot4), reinterpret_cast<void*>(&orvel_proxy_slot5),
    reinterpret_cast<void*>(&orvel_proxy_slot6), reinterpret_cast<void*>(&orvel_proxy_slot7),
};

// One per object the library gave, so that each stands for its own; they live as long as the proxy.
std::mutex objects;
ProxyInterface* Wrap(void* real) {
  std::lock_guard<std::mutex> lock(objects);
  static ProxyInterface wrapped[64];
  static size_t used = 0;
  for (size_t i = 0; i < used; ++i)
    if (wrapped[i].real == real)
      return &wrapped[i];
  ProxyInterface& next = wrapped[used < 64 ? used++ : 63];
  next = ProxyInterface{kTable, real};
  return &next;
}

}  // namespace

extern "C" {

__declspec(dllexport) void* __cdecl CreateRegistInterface(int32_t* argument) {
  Record(L"create", argument, argument != nullptr ? sizeof *argument : 0);
  const auto create = reinterpret_cast<CreateFn>(Export("CreateRegistInterface"));
  if (create == nullptr)
    return nullptr;
  void* real = nullptr;
  {
    Forwarding forwarding("CreateRegistInterface");
    real = create(argument);
  }
  RecordNumber(L"interface", real != nullptr ? 1 : 0);
  return real != nullptr ? Wrap(real) : nullptr;
}

__declspec(dllexport) int32_t __cdecl SendReRegInfo(const char* data, int32_t length) {
  const size_t size = data != nullptr && length > 0 ? static_cast<size_t>(length) : 0;
  Record(L"reginfo", data, size);
  Record(L"reginfo_length", &length, sizeof length);
  if (data != nullptr)
    Record(L"reginfo_zero", data + size, 1);
  const auto send = reinterpret_cast<SendReRegInfoFn>(Export("SendReRegInfo"));
  if (send == nullptr)
    return 0;
  int32_t accepted = 0;
  {
    Forwarding forwarding("SendReRegInfo");
    accepted = send(data, length);
  }
  RecordNumber(L"accepted", accepted);
  return accepted;
}

// The call into the library the calling thread is in, for orvel-host's crash report; null when none.
__declspec(dllexport) const char* __cdecl OrvelProxyCall() {
  return callThread.load() == GetCurrentThreadId() ? callName.load() : nullptr;
}
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // On FreeLibrary (not at process exit), as the plug-in unloading the library would unload it.
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr && library != nullptr)
    FreeLibrary(library);
  return TRUE;
}
