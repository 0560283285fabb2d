// What a program without a C runtime still needs: the memory functions the compiler may call for copies
// and zero-filling (defined in freestanding.cpp), and a few text measures and comparisons.
#pragma once

extern "C" {
void* __cdecl memset(void* target, int value, __SIZE_TYPE__ size);
void* __cdecl memcpy(void* target, const void* source, __SIZE_TYPE__ size);
}

namespace msvc_abi {

template <typename Unit>
int Length(const Unit* text) {
  int length = 0;
  while (text != nullptr && text[length] != 0)
    ++length;
  return length;
}

// Equal when both hold the same units up to their terminators (two null texts are equal).
template <typename Unit>
bool SameText(const Unit* a, const Unit* b) {
  if (a == nullptr || b == nullptr)
    return a == b;
  int i = 0;
  for (; a[i] != 0 && a[i] == b[i]; ++i) {
  }
  return a[i] == b[i];
}

inline bool SameBytes(const char* a, int aSize, const char* b, int bSize) {
  if (aSize != bSize)
    return false;
  for (int i = 0; i < aSize; ++i) {
    if (a[i] != b[i])
      return false;
  }
  return true;
}

// Copies at most `capacity` - 1 units and terminates; returns the units copied.
template <typename Unit>
int CopyText(Unit* target, int capacity, const Unit* source) {
  int i = 0;
  for (; source != nullptr && source[i] != 0 && i + 1 < capacity; ++i)
    target[i] = source[i];
  if (capacity > 0)
    target[i] = 0;
  return i;
}

}  // namespace msvc_abi
