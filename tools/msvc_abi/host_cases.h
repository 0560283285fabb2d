// What the MSVC-mode host shows, one case per run of the program (its first argument names it).
#pragma once

#include "tools/msvc_abi/agent_layout.h"

namespace msvc_abi {

// The factory and every operation of the objects' tables, the interface ones and the policy object's
// own, with the bus and message objects of this compiler; Release and unload.
void ObjectCase(AgentLayout& layout);
// Employee-number mode end to end: request, RegInfo, record and notification, byte for byte.
void EmployeeNumberCase(AgentLayout& layout);
// Domain-account mode end to end, for the console user.
void DomainAccountCase(AgentLayout& layout);
// Close while the registration double blocks inside SendRequest.
void BlockingCloseCase(AgentLayout& layout);

}  // namespace msvc_abi
