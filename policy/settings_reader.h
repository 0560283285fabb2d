// Reads the policy's identity, state and parameters out of an execute message.
#pragma once

#include "host/host_bus.h"
#include "host/policy_message.h"
#include "policy/policy_settings.h"

namespace orvel::policy {

// Capacities the host is told for the buffers it fills, in units of the text (bytes for the content). Each
// buffer has one zeroed unit more than its capacity, for a host that writes its terminator past it; a value
// is read from at most the capacity.
constexpr int32_t kContentCapacity = 1024;
constexpr int32_t kPolicyIdCapacity = 200;
constexpr int32_t kPolicyCrcCapacity = 260;
constexpr int32_t kStateCapacity = 20;
constexpr int32_t kParameterCapacity = 512;

// A complete new settings value for `message`, read in the host's fixed order: content, "plcId",
// function id, "plcCRC", the identity line on `bus`, "state", then the parameter node ("cycleTime",
// "forcetime", "isregist", "registtype", "stepname", "revalue", "org", "name", "workid", "tel", "mail").
//
// Starts from `previous`: the function id stays when the host writes none, and the five item switches stay
// when the message has no parameter node. Every other member is read afresh; what the host does not supply
// reads as empty text, cycle and force times with a node read "0" when empty. `registType` is "0" without a
// node, else the "registtype" value when it is exactly "0" or "1", else "1". A null message gives
// `previous` with the per-read members reset. Results of the host's operations are not looked at. Never
// throws but std::bad_alloc.
[[nodiscard]] PolicySettings ReadPolicyContent(PolicyMessage* message,
                                               const PolicySettings& previous,
                                               HostBus& bus);

}  // namespace orvel::policy
