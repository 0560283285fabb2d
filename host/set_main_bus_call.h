// The process-wide bus-handover object: the host gives the module its bus function through it.
#pragma once

#include "host/object_impl.h"

namespace orvel {

class CSetMainBusCall;
using CSetMainBusCallBase = IFunPluginImpl<CSetMainBusCall, CVeskObjectImpl<CSetMainBusCall, IFunPlugin>>;

class CSetMainBusCall final : public CSetMainBusCallBase {
 public:
  // The one instance, in static storage for as long as the module is loaded.
  static CSetMainBusCall& Instance();

 private:
  CSetMainBusCall() = default;
  ~CSetMainBusCall() = default;
  friend struct ObjectStorage<CSetMainBusCall>;
};

// The module keeps its own reference to the static instance: a Release that would bring the count to 0
// leaves it at 1 and answers 1, so the object is never freed and stays usable.
template <>
struct ObjectStorage<CSetMainBusCall> {
  static int32_t OnLastRelease(CSetMainBusCall*, std::atomic<int32_t>& refCount) { return ++refCount; }
};

}  // namespace orvel
