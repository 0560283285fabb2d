/*
 * Loads a scenario file in three steps, each with its own message on failure: a folder is refused,
 * the bytes are read, and the text is parsed.
 */
#include "tools/orvel_host/scenario_file.h"

#include <windows.h>

#include "tools/orvel_host/win_text.h"

namespace orvel::sim {

std::optional<Scenario> LoadScenario(const std::wstring& path, std::string& error) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = WideToUtf8(path) + ": a folder, not a scenario file";
    return std::nullopt;
  }
  const std::optional<std::string> text = ReadWholeFile(path);
  if (!text) {
    // Taken before the message is built, since the conversions below may change the thread's last
    // error.
    const DWORD failure = GetLastError();
    error = "cannot read the scenario file " + WideToUtf8(path) + ": " + SystemErrorText(failure);
    return std::nullopt;
  }
  FileError fileError;
  std::optional<Scenario> scenario = ParseScenario(*text, WideToUtf8(path), fileError);
  if (!scenario)
    error = fileError.Describe();
  return scenario;
}

}  // namespace orvel::sim
