#include "tools/orvel_host/scenario_file.h"

#include <windows.h>

#include "tools/orvel_host/layout.h"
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
    const DWORD failure = GetLastError();
    error = "cannot read the scenario file " + WideToUtf8(path) + ": " + SystemErrorText(failure);
    return std::nullopt;
  }
  FileError fileError;
  std::optional<Scenario> scenario = ParseScenario(*text, WideToUtf8(path), fileError);
  if (!scenario || !LoadAnswerFile(*scenario, FolderOf(FullPath(path)), fileError)) {
    error = fileError.Describe();
    return std::nullopt;
  }
  return scenario;
}

bool LoadAnswerFile(Scenario& scenario, const std::wstring& scenarioFolder, FileError& error) {
  Server& server = scenario.server;
  if (server.answerFile.empty())
    return true;
  server.answerFilePath = FromScenarioFolder(scenarioFolder, Utf8ToWideReplacing(server.answerFile));
  server.answerFileBytes = ReadWholeFile(server.answerFilePath);
  const DWORD failure = GetLastError();
  if (server.answerFileBytes && server.answerFileBytes->size() <= kMaxAnswerBytes)
    return true;
  error =
      FileError{scenario.file, server.answerFileLine, "server", "answer_file",
                server.answerFileBytes
                    ? "the file " + WideToUtf8(server.answerFilePath) + " is longer than " +
                          std::to_string(kMaxAnswerBytes) + " bytes"
                    : "cannot read " + WideToUtf8(server.answerFilePath) + ": " + SystemErrorText(failure)};
  return false;
}

}  // namespace orvel::sim
