// orvel-host's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvel::sim {

struct Options {
  std::vector<std::wstring> scenarios;  // scenario files and folders of them, in order
  std::wstring layout;                  // empty: a new temporary folder, removed afterwards unless `keep`
  std::wstring plugin;                  // empty: the scenario's [host] plugin, else DefaultPlugin (layout.h)
  std::wstring junit;                   // also a JUnit XML report into this file
  std::wstring golden;        // compare each scenario's --stable report with <golden>\<scenario>.txt
  bool updateGolden = false;  // with golden: write the golden copies instead
  bool json = false;
  bool pretty = false;
  bool keep = false;
  bool keepRecord = false;  // keep vesk\orvel.ini of a --layout folder from the last invocation
  bool stable = false;      // leave out what varies between two runs or releases (folders, times, sources)
  bool sources = false;     // with stable: keep the log lines' source positions
  bool help = false;
  bool version = false;  // print orvel-host's version, and with `plugin` the plug-in's, and run nothing
  unsigned int codePage = 936;  // the system code page the runs see
  bool inLayout = false;        // this copy runs inside the layout and drives the plug-in
  std::wstring channel;         // with inLayout: the named pipe to report through
};

// The options, or nothing with `error` saying what is wrong.
std::optional<Options> ParseOptions(const std::vector<std::wstring>& arguments, std::string& error);

extern const char kUsage[];

// The options the command line takes, by their long names, for a check of the help text.
std::vector<std::string> OptionNames();

}  // namespace orvel::sim
