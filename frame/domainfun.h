// The policy object: the domain-information re-registration policy.
//
// The host makes one with CreateFunPlugin(0x201C5) and delivers open, execute and close messages to
// HandleMessage on its own threads. Execute refreshes the settings and starts the worker; close stops it.
#pragma once

#include <string>

#include "frame/object_impl.h"
#include "platform/platform.h"

namespace orvel {

class Cdomainfun;
using CdomainfunBase = IFunPluginImpl<Cdomainfun, CVeskObjectImpl<Cdomainfun, IFunPlugin>>;

class Cdomainfun final : public CdomainfunBase {
 public:
  // Throws std::bad_alloc when it cannot be made; the factory turns that into a null result.
  explicit Cdomainfun(platform::Platform& platform);

  // 5 for a null message, otherwise 0 whatever the message says.
  int32_t HandleMessage(PolicyMessage* message) override;

  // Operations this object adds to the table, in table order.
  // The policy identifier; valid until the next execute message refreshes the settings.
  virtual const HostWideChar* GetPolicyIdText();
  virtual int16_t GetPolicyFunctionId();
  // The result of GetObjectId, called through the table.
  virtual int32_t GetPluginId();
  // Nothing ever fills it: always "".
  virtual const char* GetNarrowText();
  virtual int32_t ReservedCheck(uint32_t ignored);

 private:
  friend struct ObjectStorage<Cdomainfun>;
  ~Cdomainfun();

  platform::Platform& platform_;
  std::u16string policyId_;
  int16_t functionId_ = 0;
  std::string narrowText_;
};

}  // namespace orvel
