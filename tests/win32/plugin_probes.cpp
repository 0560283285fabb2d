// Exports that a test build of orvel.dll carries beside CreateFunPlugin, for what the shipped plug-in's
// inputs cannot reach on purpose: a C++ exception thrown and caught inside the module, a local buffer
// written past its end, and the registration of the module's unwind tables with its own unwinder.
#include <cstddef>
#include <stdexcept>

#include "startup/unwind_registration.h"
#include "tests/win32/unwind_probe.h"

// libgcc's unwinder, linked into the module (unwind-dw2-fde.h, which the toolchain does not install).
extern "C" {
struct dwarf_eh_bases {
  void* tbase;
  void* dbase;
  void* func;
};
const void* _Unwind_Find_FDE(void* pc, struct dwarf_eh_bases* bases);
void __register_frame_info(const void* begin, void* object);
void* __deregister_frame_info(const void* begin);
}

namespace {

[[gnu::noinline]] void ThrowFrom(int depth) {
  if (depth == 0)
    throw std::runtime_error("thrown inside orvel.dll");
  ThrowFrom(depth - 1);
  asm volatile("");  // keeps every level a frame of its own
}

// Whether the module's unwinder has tables for ThrowFrom's code.
bool ThrowFromHasTables() {
  dwarf_eh_bases bases{};
  const void* fde = _Unwind_Find_FDE(reinterpret_cast<char*>(&ThrowFrom) + 1, &bases);
  return fde != nullptr && bases.func == reinterpret_cast<void*>(&ThrowFrom);
}

int GuardWordsChanged() {
  int changed = 0;
  for (void* word : orvel_unwind_registration.guard)
    changed += word != ORVEL_UNWIND_GUARD_VALUE ? 1 : 0;
  return changed;
}

int RecordWordsInUse() {
  int last = 0;
  for (int i = 0; i < ORVEL_UNWIND_RECORD_WORDS; ++i) {
    if (orvel_unwind_registration.record[i] != nullptr)
      last = i + 1;
  }
  return last;
}

[[gnu::noinline]] void Fill(volatile char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i)
    bytes[i] = 'x';
}

}  // namespace

// 1 when the exception, thrown four frames down, reached its handler; a module whose unwinder finds no
// tables for its code never returns from here (std::terminate).
extern "C" __declspec(dllexport) int OrvelProbeThrowAndCatch() {
  try {
    ThrowFrom(3);
  } catch (const std::runtime_error&) {
    return 1;
  }
  return 0;
}

// Writes `count` bytes into a 16-byte local buffer; past 16 the frame's guard is overwritten and the
// function must not return.
extern "C" __declspec(dllexport) int OrvelProbeFillStackBuffer(unsigned count) {
  char buffer[16];
  Fill(buffer, count);
  return buffer[0];
}

// The module's tables as its start file registered them: found for the module's code through the record it
// handed over, which the unwinder kept within its room; taken back as that same record, after which they
// are found no more; and registered once more, as the start file left them, for the exit list's
// deregistration.
extern "C" __declspec(dllexport) void OrvelProbeUnwindRegistration(OrvelUnwindReport* report) {
  report->recordWords = ORVEL_UNWIND_RECORD_WORDS;
  report->foundWhileRegistered = ThrowFromHasTables() ? 1 : 0;
  report->recordWordsInUse = RecordWordsInUse();
  report->guardWordsChangedWhileRegistered = GuardWordsChanged();
  void* const taken = __deregister_frame_info(orvel_unwind_registration.tables);
  report->deregisteredAsTheRecord = taken == orvel_unwind_registration.record ? 1 : 0;
  report->foundAfterDeregistration = ThrowFromHasTables() ? 1 : 0;
  __register_frame_info(orvel_unwind_registration.tables, orvel_unwind_registration.record);
  report->foundAfterRegisteringAgain = ThrowFromHasTables() ? 1 : 0;
  report->guardWordsChangedAtTheEnd = GuardWordsChanged();
}
