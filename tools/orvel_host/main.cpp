// orvel-host: the agent, played for integrators and maintainers. See README.md ("The host simulator").
//
// The plug-in finds its record and the agent's libraries from the folder of the host executable, so this
// program works in two steps: started anywhere, it reads the scenario, prepares an agent folder and
// starts its own copy there with --in-layout (launcher.h); that copy drives the plug-in and reports each
// run back as it finishes (driver.h).
#include <windows.h>

#include <shellapi.h>

#include <algorithm>

#include "tools/host_support/command_line.h"
#include "tools/orvel_host/driver.h"
#include "tools/orvel_host/launcher.h"
#include "tools/orvel_host/options.h"
#include "tools/orvel_host/outcome.h"
#include "tools/orvel_host/version_report.h"
#include "tools/orvel_host/win_text.h"

namespace orvel::sim {
namespace {

int PrintVersions(const Options& options) {
  WriteOut(OwnVersionLine() + "\n");
  if (options.plugin.empty())
    return kExitOk;
  std::string error;
  const std::optional<std::string> line = PluginVersionLine(FullPath(options.plugin), error);
  if (!line) {
    WriteErr("orvel-host: " + error + "\n");
    return kExitRunFailed;
  }
  WriteOut(*line + "\n");
  return kExitOk;
}

int Main() {
  const std::vector<std::wstring> arguments = CommandLineArguments();
  std::string error;
  const std::optional<Options> options = ParseOptions(arguments, error);
  if (!options) {
    Outcome outcome;
    outcome.failure = kExitScenarioError;
    outcome.error = error;
    const bool json = std::find(arguments.begin(), arguments.end(), L"--json") != arguments.end();
    if (!json)
      WriteErr(kUsage);
    return Finish(outcome, json);
  }
  if (options->help) {
    WriteOut(kUsage);
    return kExitOk;
  }
  if (options->version)
    return PrintVersions(*options);
  return options->inLayout ? Drive(*options) : Launch(*options);
}

}  // namespace
}  // namespace orvel::sim

int main() {
  try {
    return orvel::sim::Main();
  } catch (const std::exception& failure) {
    orvel::sim::WriteErr(std::string("orvel-host: ") + failure.what() + "\n");
  } catch (...) {
    orvel::sim::WriteErr("orvel-host: unexpected failure\n");
  }
  return orvel::sim::kExitRunFailed;
}
