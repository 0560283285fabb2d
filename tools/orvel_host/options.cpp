#include "tools/orvel_host/options.h"

#include "tools/orvel_host/win_text.h"

namespace orvel::sim {

const char kUsage[] =
    "usage: orvel-host [options] SCENARIO.ini\n"
    "  Loads the plug-in the way the agent does and drives the scenario's runs against scripted agent\n"
    "  libraries, in an agent folder it prepares itself, and checks the scenario's [expect] sections.\n"
    "  --json             one JSON document for scripts instead of the text for people\n"
    "  --pretty           the RegInfo document with one element per line\n"
    "  --stable           leave out folder names (file names only), time stamps, durations and the log\n"
    "                     lines' source positions, so that runs compare equal with a golden copy\n"
    "  --sources          with --stable: keep the source positions\n"
    "  --codepage 936|1252  the system code page of the runs (default 936, the agent's own)\n"
    "  --layout DIR       prepare the agent folder in DIR and keep it (default: a temporary folder)\n"
    "  --keep-record      with --layout: keep vesk\\orvel.ini from the last invocation\n"
    "  --keep             keep the temporary agent folder\n"
    "  --plugin DLL       the plug-in to load (default: [host] plugin, else orvel.dll beside "
    "orvel-host.exe,\n"
    "                     else ..\\orvel.dll, where the release's kit in tools\\ has it)\n"
    "  --version          orvel-host's version, and with --plugin the plug-in's (no scenario needed)\n"
    "  --help             this text\n"
    "  Exit status: 0 the scenario ran and every expectation held, 1 an expectation failed, 2 the scenario\n"
    "  or command line cannot be used, 3 the run failed (plug-in missing or crashed, a call timed out,\n"
    "  interrupted by Ctrl-C; under cmake/wine-run also by SIGTERM or SIGHUP).\n";

std::optional<Options> ParseOptions(const std::vector<std::wstring>& arguments, std::string& error) {
  Options options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    auto value = [&](std::wstring& out) {
      if (i + 1 >= arguments.size()) {
        error = WideToUtf8(argument) + " needs a value";
        return false;
      }
      out = arguments[++i];
      return true;
    };
    if (argument == L"--help" || argument == L"-h") {
      options.help = true;
      return options;
    } else if (argument == L"--version") {
      options.version = true;
    } else if (argument == L"--json") {
      options.json = true;
    } else if (argument == L"--pretty") {
      options.pretty = true;
    } else if (argument == L"--stable") {
      options.stable = true;
    } else if (argument == L"--sources") {
      options.sources = true;
    } else if (argument == L"--keep") {
      options.keep = true;
    } else if (argument == L"--keep-record") {
      options.keepRecord = true;
    } else if (argument == L"--in-layout") {
      options.inLayout = true;
    } else if (argument == L"--channel") {
      if (!value(options.channel))
        return std::nullopt;
    } else if (argument == L"--codepage") {
      std::wstring codePage;
      if (!value(codePage))
        return std::nullopt;
      if (codePage != L"936" && codePage != L"1252") {
        error = "--codepage takes 936 or 1252, not " + WideToUtf8(codePage);
        return std::nullopt;
      }
      options.codePage = codePage == L"936" ? 936 : 1252;
    } else if (argument == L"--layout") {
      if (!value(options.layout))
        return std::nullopt;
    } else if (argument == L"--plugin") {
      if (!value(options.plugin))
        return std::nullopt;
    } else if (argument.size() > 1 && argument[0] == L'-') {
      error = "unknown option " + WideToUtf8(argument);
      return std::nullopt;
    } else if (!options.scenario.empty()) {
      error = "more than one scenario file: " + WideToUtf8(argument);
      return std::nullopt;
    } else {
      options.scenario = argument;
    }
  }
  if (options.scenario.empty() && !options.version) {
    error = "no scenario file given";
    return std::nullopt;
  }
  if (options.keepRecord && options.layout.empty() && !options.inLayout) {
    error = "--keep-record needs --layout DIR (a temporary folder has no record from before)";
    return std::nullopt;
  }
  return options;
}

}  // namespace orvel::sim
