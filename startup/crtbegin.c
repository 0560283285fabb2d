// orvel.dll's own start file, linked in place of the toolchain's crtbegin.o (see CMakeLists.txt here). It
// marks the start of the module's unwind tables and registers them with the unwinder linked into the
// module, whatever else the process holds.
//
// The toolchain's crtbegin.o asks first whether the process has loaded MinGW's shared GCC runtime
// (libgcc_s_dw2-1.dll); if so, it loads that DLL once more, under the loader lock, and registers the
// tables with the unwinder in there instead. The module's own unwinder, which every exception thrown in
// the module goes through, then finds no tables for the module's code and every C++ exception ends in
// std::terminate, which takes the host process down; and the module keeps the other DLL loaded. Nothing
// here asks for another module or loads one.
//
// crtend.o stays the toolchain's: it ends the tables with a zero word and its constructor calls
// __gcc_register_frame below.
#include <stdlib.h>

#include "startup/unwind_registration.h"

// libgcc's unwinder (unwind-dw2-fde.h, which the toolchain does not install).
void __register_frame_info(const void* begin, void* object);
void* __deregister_frame_info(const void* begin);

void __gcc_register_frame(void);
void __gcc_deregister_frame(void);

// The first bytes of the output section: this file is the first input that has any.
static const char eh_frame_begin[] __attribute__((used, section(".eh_frame"), aligned(4))) = {};

// The unwinder's record of these tables, with room to spare, and the guard after it (a test build reads
// both; the module's exports stay those of its .def file).
struct OrvelUnwindRegistration orvel_unwind_registration = {
    eh_frame_begin,
    {0},
    {[0 ... ORVEL_UNWIND_GUARD_WORDS - 1] = ORVEL_UNWIND_GUARD_VALUE},
};

void __gcc_register_frame(void) {
  __register_frame_info(eh_frame_begin, orvel_unwind_registration.record);
  atexit(__gcc_deregister_frame);
}

void __gcc_deregister_frame(void) {
  __deregister_frame_info(eh_frame_begin);
}
