#include "tools/orvel_host/options.h"

#include "tools/orvel_host/win_text.h"

namespace orvel::host {

const char kUsage[] =
    "usage: orvel-host [--json] [--pretty] [--layout DIR] [--keep] [--plugin DLL] SCENARIO.ini\n"
    "  Loads the plug-in the way the agent does and drives the scenario's runs against scripted agent\n"
    "  libraries, in an agent folder it prepares itself.\n"
    "  --json        one JSON document for scripts instead of the text for people\n"
    "  --pretty      the RegInfo document with one element per line\n"
    "  --layout DIR  prepare the agent folder in DIR and keep it (default: a temporary folder)\n"
    "  --keep        keep the temporary agent folder\n"
    "  --plugin DLL  the plug-in to load (default: [host] plugin, else orvel.dll beside orvel-host.exe)\n"
    "  Exit status: 0 the scenario ran, 2 the scenario or command line cannot be used, 3 the run failed.\n";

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
    if (argument == L"--json") {
      options.json = true;
    } else if (argument == L"--pretty") {
      options.pretty = true;
    } else if (argument == L"--keep") {
      options.keep = true;
    } else if (argument == L"--in-layout") {
      options.inLayout = true;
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
  if (options.scenario.empty()) {
    error = "no scenario file given";
    return std::nullopt;
  }
  return options;
}

}  // namespace orvel::host
