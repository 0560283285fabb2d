// Files, folders and the console for orvel-host, on Windows: UTF-8 inside the tool, UTF-16 at the system's
// calls (wide_text.h converts).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/host_support/whole_file.h"
#include "tools/orvel_host/wide_text.h"

namespace orvel::sim {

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
