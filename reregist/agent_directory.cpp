#include "reregist/agent_directory.h"

namespace orvel::reregist {

std::u16string DirectoryOfPath(const std::u16string& path) {
  const size_t lastBackslash = path.rfind(u'\\');
  if (lastBackslash == std::u16string::npos)
    return {};
  return path.substr(0, lastBackslash);
}

std::u16string AgentDirectory(platform::Platform& platform) {
  return DirectoryOfPath(platform.ExecutablePath().value_or(std::u16string()));
}

}  // namespace orvel::reregist
