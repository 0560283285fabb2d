// The generic layers that give every interface operation its fixed body, so a concrete plug-in class only
// overrides what it needs. `Concrete` is the most derived class: Release destroys the object as that class.
#pragma once

#include <atomic>

#include "host/bus.h"
#include "host/vesk_object.h"

namespace orvel {

// How an object ends when its count reaches 0. The default frees it as the concrete class; a class in
// static storage specialises this.
template <typename Concrete>
struct ObjectStorage {
  static int32_t OnLastRelease(Concrete* object, std::atomic<int32_t>& /*refCount*/) {
    delete object;
    return 0;
  }
};

template <typename Concrete, typename Interface>
class CVeskObjectImpl : public Interface {
 public:
  void SetObjectId(int32_t id) override { objectId = id; }
  int32_t GetObjectId() override { return objectId; }
  int32_t AddRef() override { return ++refCount; }
  int32_t QueryReserved() override { return 0; }
  void FinalRelease() override {}
  int32_t Release() override {
    const int32_t count = --refCount;
    if (count != 0)
      return count;
    this->FinalRelease();
    return ObjectStorage<Concrete>::OnLastRelease(static_cast<Concrete*>(this), refCount);
  }
  uint32_t GetReservedWord() override { return reservedWord; }
  void SetMainBusCall(BusFunction bus) override { StoreBusFunction(bus); }
  int32_t ReservedCall(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
  void ReservedNotify(uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void ReservedSignal(uint32_t, uint32_t) override {}

 protected:
  CVeskObjectImpl() = default;
  ~CVeskObjectImpl() = default;

  uint32_t reservedWord = 0;
  int32_t objectId = -1;
  std::atomic<int32_t> refCount{1};
};

template <typename Concrete, typename Base>
class IFunPluginImpl : public Base {
 public:
  int32_t QueryReservedOut(uint32_t, int32_t* out) override {
    if (out != nullptr)
      *out = 0;
    return 4;
  }
  int32_t SetHostValue(void* value) override {
    if (value == nullptr)
      return 1;
    hostValue = value;
    return 0;
  }
  int32_t HandleMessage(PolicyMessage*) override { return 0; }
  int32_t ReservedExtCall(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }

 protected:
  IFunPluginImpl() = default;
  ~IFunPluginImpl() = default;

  void* hostValue = nullptr;
};

}  // namespace orvel
