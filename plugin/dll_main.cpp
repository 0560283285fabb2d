// The module's load routine: nothing to set up and nothing to tear down, success for every reason. The
// bus-handover object is constructed on first use and the plug-in keeps no static object with a
// constructor, so no code of the plug-in runs under the loader lock; what the module's start-up code runs
// there (the stack guard's seed, the unwind tables' registration, the runtime's own) is listed in
// docs/architecture.md. Thread notifications are not turned off: the module has static thread-local
// storage (the runtime's), for which the system refuses DisableThreadLibraryCalls, and the entry point
// runs an ending thread's runtime data destructors from them.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
