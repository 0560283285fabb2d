// The names of the agent's installation that the plug-in finds its way by, below the agent's folder (the
// folder of the host executable, AgentDirectory):
//
//   <agent folder>\kelmRegist.dll             the registration library
//   <agent folder>\vesk\NAXGetUserDll.dll     the user-lookup library
//   <agent folder>\vesk\orvel.ini             the plug-in's record
//
// The host simulator, the doubles, the tests and the benchmarks build their layouts from these names too.
#pragma once

#include <string>

namespace orvel::reregist {

constexpr char16_t kVeskFolderName[] = u"vesk";
constexpr char16_t kRecordFileName[] = u"orvel.ini";
constexpr char16_t kRegistLibraryName[] = u"kelmRegist.dll";
constexpr char16_t kUserLookupLibraryName[] = u"NAXGetUserDll.dll";

// The paths below `agentDirectory` (without a trailing backslash).
[[nodiscard]] inline std::u16string VeskFolderIn(const std::u16string& agentDirectory) {
  return agentDirectory + u"\\" + kVeskFolderName;
}
[[nodiscard]] inline std::u16string RecordPathIn(const std::u16string& agentDirectory) {
  return VeskFolderIn(agentDirectory) + u"\\" + kRecordFileName;
}
[[nodiscard]] inline std::u16string RegistLibraryPathIn(const std::u16string& agentDirectory) {
  return agentDirectory + u"\\" + kRegistLibraryName;
}
[[nodiscard]] inline std::u16string UserLookupLibraryPathIn(const std::u16string& agentDirectory) {
  return VeskFolderIn(agentDirectory) + u"\\" + kUserLookupLibraryName;
}

}  // namespace orvel::reregist
