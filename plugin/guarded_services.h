// The platform and bus that a policy worker's cycle works through. Both pass every call on to the real
// ones until the policy object abandons the worker (a close that waited 3000 ms in vain, or the object's
// destruction); from then on every call is dropped and answers as a failure would, so a worker that comes
// back late makes no further call on the host's bus, the record or the agent's libraries.
//
// A call that was already passed on when the flag was raised runs to its end; the guard only decides at the
// start of each call. `abandoned` must outlive the guard and every library it handed out.
#pragma once

#include <atomic>

#include "host/host_bus.h"
#include "platform/forwarding_platform.h"
#include "platform/platform.h"
#include "reregist/record_memory.h"
#include "reregist/user_identification.h"

namespace orvel {

class GuardedPlatform final : public platform::ForwardingPlatform {
 public:
  GuardedPlatform(platform::Platform& inner, const std::atomic<bool>& abandoned)
      : ForwardingPlatform(inner), abandoned_(abandoned) {}

 private:
  Admission Enter(const platform::PlatformCall&) override { return {abandoned_.load(), 0}; }
  platform::Failure Refused(const platform::PlatformCall&) override;
  // The library it gives also stops answering FindExport once the worker is abandoned; unloading it
  // still happens when it is destroyed.
  std::unique_ptr<platform::Library> Handed(std::unique_ptr<platform::Library> library,
                                            std::u16string_view fileName) override;
  using ForwardingPlatform::Handed;

  const std::atomic<bool>& abandoned_;
};

class GuardedBus final : public HostBus {
 public:
  GuardedBus(HostBus& inner, const std::atomic<bool>& abandoned) : inner_(inner), abandoned_(abandoned) {}

  void Log(SourceLine where, uint32_t level, const char16_t* format) override;
  void Log(SourceLine where, uint32_t level, const char16_t* format, const std::u16string& text) override;
  void Log(SourceLine where,
           uint32_t level,
           const char16_t* format,
           const std::u16string& text,
           int32_t number) override;
  // 1, as with no bus function at all, once the worker is abandoned.
  int32_t Notify(int32_t a, int32_t b, void* c, int32_t d) override;

 private:
  bool Silent() const { return abandoned_.load(); }

  HostBus& inner_;
  const std::atomic<bool>& abandoned_;
};

// A worker's way to the process's record memory: an abandoned worker finds nothing kept there and keeps
// nothing (its reads and writes of the record are dropped by its platform), so what it could not write
// never stands for a later worker's record.
class GuardedRecordMemory final : public reregist::RecordMemory {
 public:
  GuardedRecordMemory(reregist::RecordMemory& memory, const std::atomic<bool>& abandoned)
      : memory_(memory), abandoned_(abandoned) {}

  std::optional<reregist::KeptRecord> Kept(const std::u16string& path) override;
  void Keep(const std::u16string& path, const reregist::KeptRecord& record) override;
  void Forget(const std::u16string& path) override;

 private:
  reregist::RecordMemory& memory_;
  const std::atomic<bool>& abandoned_;
};

// A worker's way to the process's user-lookup library. The library is loaded and looked up on the
// unguarded platform, because the process keeps it for every later worker and it must not go silent with
// this one; this worker's flag is asked before each load, look-up and call, so an abandoned worker makes
// no call into the library, not even through an entry point obtained earlier.
class GuardedUserLookup final : public reregist::UserLookup {
 public:
  GuardedUserLookup(reregist::UserLookupLibrary& library,
                    platform::Platform& unguarded,
                    const std::atomic<bool>& abandoned)
      : library_(library), unguarded_(unguarded), abandoned_(abandoned) {}

  // `platform` is the worker's guarded one; the library is reached through the unguarded platform instead.
  std::optional<std::string> GetEmployeeNumber(platform::Platform& platform, HostBus& bus) override;

 private:
  reregist::UserLookupLibrary& library_;
  platform::Platform& unguarded_;
  const std::atomic<bool>& abandoned_;
};

}  // namespace orvel
