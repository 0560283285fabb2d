// The host's verdicts, printed to standard output one per line ("ok" or "FAIL" with what was expected
// against what came), and counted: the program's exit status is the number of failures.
#pragma once

namespace msvc_abi {

void Print(const char* text);
// Wide text as UTF-8.
void PrintWide(const wchar_t* text);
// In decimal while it fits 32 bits, in hexadecimal beyond.
void PrintNumber(long long value);

bool Check(bool ok, const char* what);
bool CheckNumber(const char* what, long long actual, long long expected);
// Bytes compare exactly; a mismatch prints both sides with bytes outside printable ASCII as \xHH.
bool CheckBytes(const char* what, const char* actual, int actualSize, const char* expected, int expectedSize);
bool CheckBytes(const char* what, const char* actual, int actualSize, const char* expected);
bool CheckWide(const char* what, const wchar_t* actual, const wchar_t* expected);

int Failures();

}  // namespace msvc_abi
