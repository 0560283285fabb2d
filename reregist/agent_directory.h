// Where the agent is installed: the folder of the host process's executable. The record file and the
// user-lookup library lie in its "vesk" folder, the registration library beside the executable.
#pragma once

#include <string>

#include "platform/platform.h"

namespace orvel::reregist {

// `path` cut before its last backslash, without that backslash; empty text when it has none.
[[nodiscard]] std::u16string DirectoryOfPath(const std::u16string& path);

// Whether `directory` names a folder independently of the current drive and directory: "C:" or "C:\..."
// (a drive letter and its root), or "\\server\share...".
[[nodiscard]] bool IsFullyQualifiedDirectory(const std::u16string& directory);

// The folder of the host process's executable, worked out afresh on every call; empty text when the path
// is unknown, holds no backslash or gives a folder that is not fully qualified ("vesk", "\Agent", "C:Agent"),
// because a record or library found from there would depend on the current directory or drive.
[[nodiscard]] std::u16string AgentDirectory(platform::Platform& platform);

}  // namespace orvel::reregist
