#include "tools/orvel_host/interruption.h"

#include "tools/orvel_host/ini_text.h"

namespace orvel::sim {

std::string InterruptionName(bool breakKey, const std::optional<std::string>& signalFileText) {
  if (breakKey)
    return "Ctrl-Break";
  std::string name = signalFileText ? Trim(*signalFileText) : std::string();
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
    name.pop_back();
  return name == "SIGTERM" || name == "SIGHUP" ? name : "Ctrl-C";
}

std::wstring InterruptEventName(const std::wstring& channel) {
  const size_t separator = channel.find_last_of(L'\\');
  return L"Local\\" + (separator == std::wstring::npos ? channel : channel.substr(separator + 1)) +
         L"-interrupt";
}

}  // namespace orvel::sim
