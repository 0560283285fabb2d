// Two exports that a test build of orvel.dll carries beside CreateFunPlugin, for what the shipped
// plug-in's inputs cannot reach on purpose: a C++ exception thrown and caught inside the module, and a
// local buffer written past its end.
#include <cstddef>
#include <stdexcept>

namespace {

[[gnu::noinline]] void ThrowFrom(int depth) {
  if (depth == 0)
    throw std::runtime_error("thrown inside orvel.dll");
  ThrowFrom(depth - 1);
  asm volatile("");  // keeps every level a frame of its own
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
