// Ctrl-C and the signals a runner sends: what ended the runs, and how the starting copy asks the driving
// one to report the run it cuts short before it ends.
//
// cmake/wine-run turns SIGINT, SIGTERM and SIGHUP into Ctrl-C, the one of them Wine passes on; it writes
// the signal's name into the file that ORVEL_SIGNAL_FILE names first, so that the report can say which.
#pragma once

#include <optional>
#include <string>

namespace orvel::sim {

// The environment variable that names the file of the signal's name.
inline constexpr wchar_t kSignalFileVariable[] = L"ORVEL_SIGNAL_FILE";

// How the report names the interruption: "SIGTERM" or "SIGHUP" as the signal file says, "Ctrl-Break" for
// that key, else "Ctrl-C" (also for SIGINT, which is Ctrl-C).
std::string InterruptionName(bool breakKey, const std::optional<std::string>& signalFileText);

// The event through which the starting copy asks the driving copy, which reports through the pipe
// `channel`, to report the run in progress and end.
std::wstring InterruptEventName(const std::wstring& channel);

}  // namespace orvel::sim
