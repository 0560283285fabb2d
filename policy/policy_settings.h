// The policy's identity, state and parameters, as the last execute message gave them. A value of this type
// is published whole: an execute message builds a complete new one, and the worker reads one consistent
// value at each of its read points.
#pragma once

#include <cstdint>
#include <string>

namespace orvel::policy {

struct PolicySettings {
  std::u16string policyId;   // attribute "plcId"
  std::u16string policyCrc;  // attribute "plcCRC"
  int16_t functionId = 0;
  bool policyEnabled = false;  // "state" is exactly "enabled"
  std::u16string cycleTime;    // minutes between cycles; 0 ends the worker
  std::u16string forceTime;    // lifetime of the record in weeks
  std::u16string registType;   // "0" employee number, "1" domain account
  std::u16string stepName;
  std::u16string reValue;
  // Item switches of the RegInfo document: an item is written when its switch is exactly "1".
  std::u16string sendOrg;
  std::u16string sendName;
  std::u16string sendWorkId;
  std::u16string sendTel;
  std::u16string sendMail;
};

}  // namespace orvel::policy
