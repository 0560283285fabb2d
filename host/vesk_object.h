// The host's object interfaces. The order of the operations is the order of the table the host calls by
// position: never reorder, insert or remove one. Neither interface has a virtual destructor (the host
// never deletes our objects, and a destructor slot would shift the table); objects end through Release.
//
// Lifecycle, as the host drives it:
//   1. It loads orvel.dll and calls CreateFunPlugin(0xFF000001) for the process-wide bus-handover object,
//      then SetMainBusCall on it with its bus function. From then on log lines and notifications flow.
//   2. It calls CreateFunPlugin(0x201C5) for each policy object it wants; the count of 1 is the host's.
//   3. It delivers open, execute and close messages to HandleMessage on its own threads. Execute starts the
//      object's worker; close stops it, waiting at most 3000 ms.
//   4. Its last Release destroys the object; it may unload the library right after.
#pragma once

#include "host/host_types.h"

namespace orvel {

class PolicyMessage;

class IVeskObject {
 public:
  virtual void SetObjectId(int32_t id) = 0;
  virtual int32_t GetObjectId() = 0;
  virtual int32_t AddRef() = 0;
  virtual int32_t QueryReserved() = 0;
  virtual void FinalRelease() = 0;
  virtual int32_t Release() = 0;
  virtual uint32_t GetReservedWord() = 0;
  virtual void SetMainBusCall(BusFunction bus) = 0;
  virtual int32_t ReservedCall(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;
  virtual void ReservedNotify(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;
  virtual void ReservedSignal(uint32_t a, uint32_t b) = 0;

 protected:
  ~IVeskObject() = default;
};

class IFunPlugin : public IVeskObject {
 public:
  virtual int32_t QueryReservedOut(uint32_t ignored, int32_t* out) = 0;
  virtual int32_t SetHostValue(void* value) = 0;
  virtual int32_t HandleMessage(PolicyMessage* message) = 0;
  virtual int32_t ReservedExtCall(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) = 0;

 protected:
  ~IFunPlugin() = default;
};

}  // namespace orvel
