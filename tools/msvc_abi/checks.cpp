/*
 * Prints test verdicts to standard output and counts the failures. Each check compares its values,
 * lets Verdict print the mark and the description, adds both sides on a mismatch and ends the line
 * itself. The result is also returned, so a case can stop when a precondition fails. The failure
 * counter and the wide-text buffer are plain statics without a lock, so checks belong on one
 * thread.
 */
#include "tools/msvc_abi/checks.h"

#include "tools/msvc_abi/freestanding.h"
#include "tools/msvc_abi/windows_api.h"

namespace msvc_abi {
namespace {

int failures;

void Write(const char* data, int size) {
  DWORD written = 0;
  WriteFile(GetStdHandle(kStdOutputHandle), data, static_cast<DWORD>(size), &written, nullptr);
}

void PrintEscaped(const char* bytes, int size) {
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < size; ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      Write(bytes + i, 1);
    } else {
      const char escaped[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
      Write(escaped, 4);
    }
  }
}

// Leaves the line open, so that the caller can append details before the line feed.
bool Verdict(bool ok, const char* what) {
  Print(ok ? "ok    " : "FAIL  ");
  Print(what);
  if (!ok)
    ++failures;
  return ok;
}

}  // namespace

void PrintNumber(long long value) {
  // 32-bit pieces only: 64-bit division would need the C runtime's helpers.
  const bool negative = value < 0;
  // Negating as unsigned keeps the smallest 64-bit value defined, where a signed negation would
  // overflow.
  unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value) : value;
  const unsigned high = static_cast<unsigned>(magnitude >> 32);
  char digits[24];
  int count = 0;
  // The magnitude decides, not the sign: -4294967295 still prints in decimal, while 4294967296
  // prints as 0x0000000100000000.
  if (high == 0) {
    unsigned low = static_cast<unsigned>(magnitude);
    do {
      digits[count++] = static_cast<char>('0' + low % 10);
      low /= 10;
    } while (low != 0);
  } else {
    static const char kHex[] = "0123456789ABCDEF";
    // Yields all 16 digits, lowest first; "x" and "0" follow because the buffer is written out
    // backwards.
    for (int shift = 0; shift < 64; shift += 4)
      digits[count++] = kHex[(magnitude >> shift) & 15];
    digits[count++] = 'x';
    digits[count++] = '0';
  }
  if (negative)
    Write("-", 1);
  while (count > 0)
    Write(&digits[--count], 1);
}

void Print(const char* text) {
  Write(text, Length(text));
}

void PrintWide(const wchar_t* text) {
  static char utf8[8192];
  // The explicit length leaves out the terminator, so the returned size covers just the text to
  // write.
  const int size =
      WideCharToMultiByte(kCodePageUtf8, 0, text, Length(text), utf8, sizeof utf8, nullptr, nullptr);
  Write(utf8, size);
}

bool Check(bool ok, const char* what) {
  Verdict(ok, what);
  Print("\n");
  return ok;
}

bool CheckNumber(const char* what, long long actual, long long expected) {
  const bool ok = actual == expected;
  Verdict(ok, what);
  if (!ok) {
    Print(": expected ");
    PrintNumber(expected);
    Print(", got ");
    PrintNumber(actual);
  }
  Print("\n");
  return ok;
}

bool CheckBytes(const char* what,
                const char* actual,
                int actualSize,
                const char* expected,
                int expectedSize) {
  // A null pointer fails even when zero bytes are expected, which keeps "nothing arrived" apart
  // from "empty".
  const bool ok = actual != nullptr && SameBytes(actual, actualSize, expected, expectedSize);
  Verdict(ok, what);
  if (!ok) {
    Print("\n      expected (");
    PrintNumber(expectedSize);
    Print(" bytes) ");
    PrintEscaped(expected, expectedSize);
    Print("\n      got      (");
    PrintNumber(actualSize);
    Print(" bytes) ");
    if (actual != nullptr)
      PrintEscaped(actual, actualSize);
  }
  Print("\n");
  return ok;
}

bool CheckBytes(const char* what, const char* actual, int actualSize, const char* expected) {
  return CheckBytes(what, actual, actualSize, expected, Length(expected));
}

bool CheckWide(const char* what, const wchar_t* actual, const wchar_t* expected) {
  const bool ok = SameText(actual, expected);
  Verdict(ok, what);
  if (!ok) {
    Print("\n      expected ");
    PrintWide(expected);
    Print("\n      got      ");
    // The null text is replaced here because PrintWide would show it as nothing, like an empty
    // string.
    PrintWide(actual != nullptr ? actual : L"(null)");
  }
  Print("\n");
  return ok;
}

int Failures() {
  return failures;
}

}  // namespace msvc_abi
