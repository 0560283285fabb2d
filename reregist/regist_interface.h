// The agent's registration library "kelmRegist.dll" as the plug-in calls it.
//
// The library hands out a `RegistInterface` through its export CreateRegistInterface and takes the RegInfo
// document through its export SendReRegInfo. The interface object belongs to the library: the plug-in
// calls it, never releases it, and uses it only while the library that gave it stays loaded.
#pragma once

#include <cstdint>

#include "host/host_types.h"

namespace orvel::reregist {

// The library's interface object, called by position in its table of operations (thiscall on 32-bit
// Windows). The first three operations exist in the table but the plug-in never calls them.
class RegistInterface {
 public:
  virtual void ReservedSlot0() = 0;
  virtual void ReservedSlot1() = 0;
  virtual void ReservedSlot2() = 0;
  // Sends `request` under `code` and `subCode`. 0 means success, when `*answer` holds the server's answer
  // as zero-terminated UTF-8 text owned by the library; any other status is a failure, and `*answer` may
  // then hold the library's explanation. `*value` is the library's to fill.
  virtual int32_t SendRequest(const char* code,
                              const char* subCode,
                              char** answer,
                              int32_t* value,
                              const char* request) = 0;

 protected:
  ~RegistInterface() = default;
};

// CreateRegistInterface(argument or null): the interface, or null when the library has none.
using CreateRegistInterfaceFn = RegistInterface*(ORVEL_CDECL*)(int32_t* argument);
// SendReRegInfo(UTF-8 bytes followed by a zero that is not counted, count): non-zero when accepted.
using SendReRegInfoFn = int32_t(ORVEL_CDECL*)(const char* data, int32_t length);

constexpr char kCreateRegistInterfaceExport[] = "CreateRegistInterface";
constexpr char kSendReRegInfoExport[] = "SendReRegInfo";

}  // namespace orvel::reregist
