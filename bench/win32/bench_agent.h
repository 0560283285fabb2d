// The agent installation the benchmark runs in: its own executable's folder, with kelmRegist.dll and
// orvel.dll beside it (the build puts them there), and the "vesk" folder and the doubles' script made here.
#pragma once

#include <string>

#include "platform/platform.h"

namespace orvel::bench {

// UTF-16 text as Windows' wide-character functions take it.
inline const wchar_t* WindowsText(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

struct BenchAgent {
  std::u16string folder;      // the folder of this executable
  std::u16string recordFile;  // reregist::RecordPathIn(folder)
  std::u16string script;      // folder + "\doubles.ini"
};

// Makes the "vesk" folder and an empty script. Empty `folder` when the executable's path is unknown.
BenchAgent PrepareBenchAgent(platform::Platform& platform);
// The installation as the process that made it left it: nothing made or reset (a fresh process of the
// benchmark measuring one round).
BenchAgent ExistingBenchAgent(platform::Platform& platform);
// This program's own path, for starting it again; empty when unknown.
std::u16string ProgramPath(platform::Platform& platform);

// Sets one key of the [kelmRegist] section of the doubles' script.
void ScriptRegistration(const BenchAgent& agent, const char16_t* key, const std::u16string& value);

// Deletes what the registration double recorded so far ("received\*.bin").
void ForgetReceived(const BenchAgent& agent);

// The console user's account name as the plug-in finds it, waiting up to `timeoutMs` for the desktop
// shell to come up (this process keeps Wine's desktop alive); empty text when none appeared.
std::u16string WaitForConsoleAccount(platform::Platform& platform, unsigned timeoutMs);

}  // namespace orvel::bench
