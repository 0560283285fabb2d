// orvel-host's text between UTF-8, which the tool works in, and the system's: UTF-16 for the file and
// process calls, a code page for the texts the plug-in reads through the system code page.
//
// A std::wstring here holds UTF-16 code units on every lane, one unit per wchar_t (wchar_t is 32 bits wide
// on Linux, where the upper half stays zero), so the portable logic builds the same text the Windows calls
// get and the native tests see what orvel-host writes.
#pragma once

#include <string>

namespace orvel::sim {

// The whole text, zero bytes included; every maximal ill-formed part becomes one U+FFFD. Never fails,
// unlike text::Utf8ToWide, which the plug-in uses and which stops at the first zero and reports a failure.
std::wstring Utf8ToWideReplacing(const std::string& text);
// A lone surrogate becomes U+FFFD.
std::string WideToUtf8(const std::wstring& text);
std::string WideToUtf8(const char16_t* text);

// Text in the system code page as UTF-8.
std::string SystemToUtf8(const std::string& text);
// UTF-8 text in `codePage` as the system converts it (a character the code page lacks becomes its best
// fit or "?"), and back.
std::string Utf8ToCodePage(const std::string& text, unsigned int codePage);
std::string CodePageToUtf8(const std::string& text, unsigned int codePage);

}  // namespace orvel::sim
