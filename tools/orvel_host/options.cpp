#include "tools/orvel_host/options.h"

#include <CLI/CLI.hpp>

#include "tools/orvel_host/wide_text.h"

namespace orvel::sim {

const char kUsage[] =
    "usage: orvel-host [options] SCENARIO.ini|FOLDER ...\n"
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
    "  --junit FILE       also a JUnit XML report for CI: a test suite per scenario, a test case per\n"
    "                     expectation\n"
    "  --golden DIR       compare each scenario's --stable report with DIR\\<scenario>.txt (exit 1 on a\n"
    "                     difference)\n"
    "  --update-golden    with --golden: write the golden copies instead\n"
    "  --version          orvel-host's version, and with --plugin the plug-in's (no scenario needed)\n"
    "  --help             this text\n"
    "  Exit status: 0 the scenario ran and every expectation held, 1 an expectation failed, 2 the scenario\n"
    "  or command line cannot be used, 3 the run failed (plug-in missing or crashed, a call timed out,\n"
    "  interrupted by Ctrl-C; under cmake/wine-run also by SIGTERM or SIGHUP).\n";

namespace {

// The command line's grammar, each option's value into `options` (texts as UTF-8 in `texts` first).
struct Grammar {
  CLI::App app{"", "orvel-host"};
  std::vector<std::string> scenarios;
  std::string layout, plugin, channel, codePage, junit, golden;

  explicit Grammar(Options& options) {
    app.set_help_flag("-h,--help");
    app.allow_extras();
    // "/tmp/x.ini" is a file, not a Windows-style option.
    app.allow_windows_style_options(false);
    app.add_flag("--version", options.version);
    app.add_flag("--json", options.json);
    app.add_flag("--pretty", options.pretty);
    app.add_flag("--stable", options.stable);
    app.add_flag("--sources", options.sources);
    app.add_flag("--keep", options.keep);
    app.add_flag("--keep-record", options.keepRecord);
    app.add_option("--codepage", codePage);
    app.add_option("--layout", layout);
    app.add_option("--plugin", plugin);
    app.add_option("--junit", junit);
    app.add_option("--golden", golden);
    app.add_flag("--update-golden", options.updateGolden);
    // Between the two copies of orvel-host only (main.cpp).
    app.add_flag("--in-layout", options.inLayout)->group("");
    app.add_option("--channel", channel)->group("");
    app.add_option("scenarios", scenarios);
  }
};

}  // namespace

std::vector<std::string> OptionNames() {
  Options unused;
  Grammar grammar(unused);
  std::vector<std::string> names;
  for (const CLI::Option* option : grammar.app.get_options())
    if (!option->get_group().empty() && option->nonpositional())
      names.push_back(option->get_name());
  return names;
}

std::optional<Options> ParseOptions(const std::vector<std::wstring>& arguments, std::string& error) {
  Options options;
  Grammar grammar(options);
  std::vector<std::string> texts;
  // The library takes the arguments last first.
  for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument)
    texts.push_back(WideToUtf8(*argument));
  try {
    grammar.app.parse(texts);
  } catch (const CLI::CallForHelp&) {
    options.help = true;
    return options;
  } catch (const CLI::ParseError& failure) {
    const std::string message = failure.what();
    const size_t colon = message.find(':');
    // "--layout: 1 required TEXT missing" and the like: the option's name comes first.
    error = dynamic_cast<const CLI::ArgumentMismatch*>(&failure) != nullptr && colon != std::string::npos
                ? message.substr(0, colon) + " needs a value"
                : message;
    return std::nullopt;
  }
  for (const std::string& extra : grammar.app.remaining()) {
    error = "unknown option " + extra;
    return std::nullopt;
  }
  if (!grammar.codePage.empty()) {
    if (grammar.codePage != "936" && grammar.codePage != "1252") {
      error = "--codepage takes 936 or 1252, not " + grammar.codePage;
      return std::nullopt;
    }
    options.codePage = grammar.codePage == "936" ? 936 : 1252;
  }
  options.layout = Utf8ToWideReplacing(grammar.layout);
  options.plugin = Utf8ToWideReplacing(grammar.plugin);
  options.channel = Utf8ToWideReplacing(grammar.channel);
  options.junit = Utf8ToWideReplacing(grammar.junit);
  options.golden = Utf8ToWideReplacing(grammar.golden);
  // A golden copy is the report without what varies between runs.
  options.stable = options.stable || !options.golden.empty();
  for (const std::string& scenario : grammar.scenarios)
    options.scenarios.push_back(Utf8ToWideReplacing(scenario));
  if (options.scenarios.empty() && !options.version) {
    error = "no scenario file given";
    return std::nullopt;
  }
  if (options.updateGolden && options.golden.empty()) {
    error = "--update-golden needs --golden DIR (the folder of the golden copies)";
    return std::nullopt;
  }
  if (options.keepRecord && options.layout.empty() && !options.inLayout) {
    error = "--keep-record needs --layout DIR (a temporary folder has no record from before)";
    return std::nullopt;
  }
  return options;
}

}  // namespace orvel::sim
