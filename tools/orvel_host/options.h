// orvel-host's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvel::host {

struct Options {
  std::wstring scenario;
  std::wstring layout;  // empty: a new temporary folder, removed afterwards unless `keep`
  std::wstring plugin;  // empty: the scenario's [host] plugin, else orvel.dll beside orvel-host.exe
  bool json = false;
  bool pretty = false;
  bool keep = false;
  bool inLayout = false;  // this copy runs inside the layout and drives the plug-in
};

// The options, or nothing with `error` saying what is wrong.
std::optional<Options> ParseOptions(const std::vector<std::wstring>& arguments, std::string& error);

extern const char kUsage[];

}  // namespace orvel::host
