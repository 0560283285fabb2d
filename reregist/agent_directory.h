// Where the agent is installed: the folder of the host process's executable. The record file and the
// user-lookup library lie in its "vesk" folder, the registration library beside the executable.
#pragma once

#include <string>

#include "platform/platform.h"

namespace orvel::reregist {

// `path` cut before its last backslash, without that backslash; empty text when it has none.
[[nodiscard]] std::u16string DirectoryOfPath(const std::u16string& path);

// The folder of the host process's executable, worked out afresh on every call; empty text when the path
// is unknown or holds no backslash.
[[nodiscard]] std::u16string AgentDirectory(platform::Platform& platform);

}  // namespace orvel::reregist
