// The line that says why a step failed. It follows the step's failure line at once and names the call
// that failed with its cause: for a platform call the Windows function, the error number in decimal and
// the system's message for it ("LoadLibraryExW 126 找不到指定的模块。").
#pragma once

#include <string>

#include "host/host_bus.h"
#include "platform/platform.h"

namespace orvel::reregist {

// "<function> <number> <message>", the message in the system's language without its line break; without
// the message when the system has none.
[[nodiscard]] std::u16string DescribeFailure(platform::Platform& platform, const platform::Failure& failure);

// Writes the cause line for `cause` (a DescribeFailure text, or the cause of a failed request).
void LogFailureCause(HostBus& bus, SourceLine where, const std::u16string& cause);
void LogFailureCause(HostBus& bus,
                     SourceLine where,
                     platform::Platform& platform,
                     const platform::Failure& failure);

}  // namespace orvel::reregist
