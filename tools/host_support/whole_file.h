// Whole files as raw bytes, for the host-side tools, the doubles and the Windows tests.
#pragma once

#include <optional>
#include <string>

namespace orvel::sim {

// The whole file, or nothing when it cannot be opened. Others may have it open for reading and writing.
[[nodiscard]] std::optional<std::string> ReadWholeFile(const std::wstring& path);
// Replaces the file with `bytes`; false when it cannot be written.
[[nodiscard]] bool WriteWholeFile(const std::wstring& path, const std::string& bytes);

}  // namespace orvel::sim
