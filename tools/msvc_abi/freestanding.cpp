#include "tools/msvc_abi/freestanding.h"

// Built with -ffreestanding (no builtins), so these loops stay loops instead of turning into calls of
// themselves.
extern "C" {

void* __cdecl memset(void* target, int value, __SIZE_TYPE__ size) {
  auto* bytes = static_cast<unsigned char*>(target);
  for (__SIZE_TYPE__ i = 0; i < size; ++i)
    bytes[i] = static_cast<unsigned char>(value);
  return target;
}

void* __cdecl memcpy(void* target, const void* source, __SIZE_TYPE__ size) {
  auto* to = static_cast<unsigned char*>(target);
  const auto* from = static_cast<const unsigned char*>(source);
  for (__SIZE_TYPE__ i = 0; i < size; ++i)
    to[i] = from[i];
  return target;
}
}
