// What `orvel-host --version` prints: its own version, and the version a plug-in DLL carries in its
// VERSIONINFO.
#pragma once

#include <optional>
#include <string>

namespace orvel::sim {

// "orvel-host <version> (file version a.b.c.d)".
std::string OwnVersionLine();

// "<path>: <FileVersion text> (file version a.b.c.d)" for the DLL at `path`; nothing, with `error` saying
// why, for a file that is missing or has no version information.
std::optional<std::string> PluginVersionLine(const std::wstring& path, std::string& error);

}  // namespace orvel::sim
