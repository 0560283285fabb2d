// The baseline that the host's cost of the plug-in is set against: a plug-in with nothing in it, built as
// orvel.dll is (the same toolchain, options, static runtime, start-up code, hardening and export table),
// whose factory starts one worker thread and parks it, as the plug-in's execute starts its worker, which
// then sleeps between cycles. What a thread costs the process is then on both sides of the comparison.
#include <windows.h>

namespace {

DWORD WINAPI Park(void* started) {
  SetEvent(static_cast<HANDLE>(started));
  Sleep(INFINITE);
  return 0;
}

}  // namespace

// Answers no object, as before; the policy identifier starts the worker, once the factory returns it is
// parked.
extern "C" void* __cdecl CreateFunPlugin(unsigned int id) {
  if (id != 0x201C5)
    return nullptr;
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (started == nullptr)
    return nullptr;
  HANDLE worker = CreateThread(nullptr, 0, Park, started, 0, nullptr);
  if (worker != nullptr) {
    WaitForSingleObject(started, INFINITE);
    CloseHandle(worker);
  }
  CloseHandle(started);
  return nullptr;
}
