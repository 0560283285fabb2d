/*
 * Answers the host's calls on the policy object from the object's own members. The text getters
 * hand out pointers into its strings, so each result is good only while the object lives and that
 * string is unchanged.
 */
#include "frame/domainfun.h"

namespace orvel {

Cdomainfun::Cdomainfun(platform::Platform& platform) : platform_(platform) {}

Cdomainfun::~Cdomainfun() = default;

int32_t Cdomainfun::HandleMessage(PolicyMessage* message) {
  if (message == nullptr)
    return 5;
  return 0;
}

const HostWideChar* Cdomainfun::GetPolicyIdText() {
  return reinterpret_cast<const HostWideChar*>(policyId_.c_str());
}

int16_t Cdomainfun::GetPolicyFunctionId() {
  return functionId_;
}

int32_t Cdomainfun::GetPluginId() {
  return GetObjectId();
}

const char* Cdomainfun::GetNarrowText() {
  return narrowText_.c_str();
}

int32_t Cdomainfun::ReservedCheck(uint32_t) {
  return 1;
}

}  // namespace orvel
