// Text and files for orvel-host, on Windows: UTF-8 inside the tool, UTF-16 at the system's calls.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/host_support/whole_file.h"

namespace orvel::sim {

// The whole text, zero bytes included; a sequence that is not UTF-8 becomes U+FFFD. Never fails, unlike
// text::Utf8ToWide, which the plug-in uses and which stops at the first zero and reports a failure.
std::wstring Utf8ToWideReplacing(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
std::string WideToUtf8(const char16_t* text);
// Text in the system code page (CP_ACP) as UTF-8.
std::string SystemToUtf8(const std::string& text);
// UTF-8 text in `codePage` as the system converts it (a character the code page lacks becomes its best
// fit or "?"), and back.
std::string Utf8ToCodePage(const std::string& text, unsigned int codePage);
std::string CodePageToUtf8(const std::string& text, unsigned int codePage);

bool FileExists(const std::wstring& path);
// Creates the folder and the folders above it; true when it exists afterwards.
bool MakeFolders(const std::wstring& path);
// The folder part of a path, without the last backslash; empty for a bare name.
std::wstring FolderOf(const std::wstring& path);
// `path` made absolute against the current directory; a path with "/" is taken in Windows form.
std::wstring FullPath(const std::wstring& path);
// The full path of this program.
std::wstring OwnExecutable();
// The message of a system error code, in UTF-8.
std::string SystemErrorText(unsigned long code);

// Writes UTF-8 bytes to standard output as they are (no wide console calls, so a terminal under Wine and
// a pipe both read them right), and standard error likewise.
void WriteOut(const std::string& text);
void WriteErr(const std::string& text);

}  // namespace orvel::sim
