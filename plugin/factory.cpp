/*
 * Turns the host's plug-in identifier into an object: the shared bus-handover one or a newly
 * allocated policy object.
 */
#include "plugin/factory.h"

#include <new>

#include "host/host_bus.h"
#include "host/set_main_bus_call.h"
#include "plugin/domainfun.h"
#include "reregist/cycle.h"

namespace orvel {

CSetMainBusCall& CSetMainBusCall::Instance() {
  static CSetMainBusCall instance;
  return instance;
}

}  // namespace orvel

extern "C" orvel::IVeskObject* ORVEL_CDECL CreateFunPlugin(unsigned int pluginId) {
  using namespace orvel;
  if (pluginId == kBusHandoverPluginId)
    return &CSetMainBusCall::Instance();
  if (pluginId != kPolicyPluginId)
    return nullptr;
  try {
    return new Cdomainfun(platform::SystemPlatform(), ProcessBus(), &reregist::RunReRegistCycle);
  } catch (...) {
    // An exception must not cross the C boundary, so the host gets null instead.
    return nullptr;
  }
}
