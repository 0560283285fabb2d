// What orvel.dll's start file hands libgcc's unwinder for the module's unwind tables: where the tables
// begin and the record the unwinder keeps of them while they are registered (its private `struct object`,
// which the toolchain does not install a header for). Guard words follow the record, so that a test build
// can show the unwinder kept to the room it was given: a toolchain whose record has grown past it writes
// into them.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The record's room: libgcc's `struct object` is six words in GCC 12.
#define ORVEL_UNWIND_RECORD_WORDS 16
#define ORVEL_UNWIND_GUARD_WORDS 4
// What the guard words hold from the start; nothing of the module writes them.
#define ORVEL_UNWIND_GUARD_VALUE ((void*)0x5A5AA5A5)

struct OrvelUnwindRegistration {
  const char* tables;  // the first byte of the module's .eh_frame
  void* record[ORVEL_UNWIND_RECORD_WORDS];
  void* guard[ORVEL_UNWIND_GUARD_WORDS];
};

extern struct OrvelUnwindRegistration orvel_unwind_registration;

#ifdef __cplusplus
}
#endif
