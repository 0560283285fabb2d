// The module's load routine: nothing to set up, success for every reason. The bus-handover object is
// constructed on first use, so loading runs no code of ours under the loader lock.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH)
    DisableThreadLibraryCalls(module);
  return TRUE;
}
