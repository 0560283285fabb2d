// The host's message object and its parameter node, borrowed for the duration of HandleMessage and never
// released by the plug-in. Table order is binding (slots 0 to 4, and slot 0 of the node).
//
// Every buffer handed to these operations is zero-filled first, and the plug-in reads at most its capacity,
// so text the host leaves unwritten or unterminated reads as empty or cut text.
#pragma once

#include "host/host_types.h"

namespace orvel {

class ParamNode {
 public:
  virtual int32_t GetParamValue(const HostWideChar* name, HostWideChar* buffer, int32_t* capacity) = 0;

 protected:
  ~ParamNode() = default;
};

class PolicyMessage {
 public:
  virtual bool GetContent(char* buffer, int32_t* capacity, int32_t flag) = 0;
  virtual ParamNode* GetParamNode(int32_t which) = 0;
  // A truth value from the host's compiler: only the low byte of the result counts, so declaring it
  // `bool` is right for a one-byte bool and for a 32-bit BOOL holding 0 or 1.
  virtual bool GetEventCode(int32_t* code) = 0;
  virtual int32_t GetAttribute(const HostWideChar* name,
                               HostWideChar* buffer,
                               int32_t* capacity,
                               int32_t flag) = 0;
  virtual int32_t GetFunctionId(int16_t* id) = 0;

 protected:
  ~PolicyMessage() = default;
};

}  // namespace orvel
