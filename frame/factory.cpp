/*
 * Turns a plug-in id into an object for the host: the bus hand-over id gives one static object
 * shared by every call, the policy id a newly allocated one, and other ids null.
 */
#include "frame/factory.h"

#include <new>

#include "frame/domainfun.h"
#include "frame/host_bus.h"
#include "frame/set_main_bus_call.h"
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
  // No exception may cross the C interface into the host.
  try {
    return new Cdomainfun(platform::SystemPlatform(), ProcessBus(), &reregist::RunReRegistCycle);
  } catch (...) {
    return nullptr;
  }
}
