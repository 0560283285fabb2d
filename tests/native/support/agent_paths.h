// The agent installation the fake platform stands for (its executable is "C:\Agent\agent.exe"), with the
// agent's own names below that folder.
#pragma once

#include <string>

#include "reregist/agent_layout.h"

namespace orvel::testing {

inline const std::u16string kAgentFolder = u"C:\\Agent";
inline const std::u16string kAgentRecordPath = reregist::RecordPathIn(kAgentFolder);
inline const std::u16string kAgentRegistLibraryPath = reregist::RegistLibraryPathIn(kAgentFolder);
inline const std::u16string kAgentUserLookupLibraryPath = reregist::UserLookupLibraryPathIn(kAgentFolder);

}  // namespace orvel::testing
