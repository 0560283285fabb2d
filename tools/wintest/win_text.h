// Text at the runner's edges: UTF-8 inside, UTF-16 at the system's calls, and a test's output (in the
// system code page or UTF-8, as the program chose) as UTF-8 for the JUnit file.
#pragma once

#include <string>

namespace orvel::wintest {

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
// Bytes that are UTF-8 as they are; anything else read in the system's ANSI code page.
std::string OutputAsUtf8(const std::string& bytes);
// The message of a system error code, with its number.
std::string SystemErrorText(unsigned long code);
// Writes the bytes to standard output as they are, and standard error likewise.
void WriteOut(const std::string& text);
void WriteErr(const std::string& text);

}  // namespace orvel::wintest
