/*
 * Cuts the host executable's path down to its folder and passes it on only if it is fully
 * qualified, judging by the text alone without asking the disk.
 */
#include "reregist/agent_directory.h"

namespace orvel::reregist {

std::u16string DirectoryOfPath(const std::u16string& path) {
  const size_t lastBackslash = path.rfind(u'\\');
  if (lastBackslash == std::u16string::npos)
    return {};
  return path.substr(0, lastBackslash);
}

bool IsFullyQualifiedDirectory(const std::u16string& directory) {
  // "C:" or "C:\...": a drive and its root.
  if (directory.size() >= 2 && directory[1] == u':') {
    const char16_t drive = directory[0];
    const bool letter = (drive >= u'A' && drive <= u'Z') || (drive >= u'a' && drive <= u'z');
    // An executable in a drive's root, "C:\a.exe", is cut to "C:", hence the two-character case;
    // "C:Agent" fails on its third character.
    return letter && (directory.size() == 2 || directory[2] == u'\\');
  }
  // "\\server\share...": a server and a share, both named.
  if (directory.size() < 3 || directory[0] != u'\\' || directory[1] != u'\\')
    return false;
  const size_t shareStart = directory.find(u'\\', 2);
  // For "\\srv\app" the find gives 5, so index 6 must exist and hold no backslash; 2 would mean an
  // empty server name.
  return shareStart != std::u16string::npos && shareStart > 2 && shareStart + 1 < directory.size() &&
         directory[shareStart + 1] != u'\\';
}

std::u16string AgentDirectory(platform::Platform& platform) {
  std::u16string directory = DirectoryOfPath(platform.ExecutablePath().value_or(std::u16string()));
  return IsFullyQualifiedDirectory(directory) ? directory : std::u16string();
}

}  // namespace orvel::reregist
