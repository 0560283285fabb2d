// What the module's entry point tells the runtime's thread primitives (runtime_threads.c).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// A thread of the process is ending (DLL_THREAD_DETACH): runs the destructors of the values it holds.
void OrvelRuntimeThreadEnding(void);

// The module is being unloaded while the process lives on (DLL_PROCESS_DETACH from FreeLibrary), after
// the runtime's own exit list ran: runs the destructors of the values every thread still holds, gives the
// slots back and frees the C++ runtime's exception pool. Not at process exit, where other threads were
// ended wherever they stood and the system takes everything back.
void OrvelRuntimeUnloaded(void);

#ifdef __cplusplus
}
#endif
