// For the cycle's fault tests in both lanes: faults laid over a platform (`Base` is the native tests' fake
// or the Windows tests' forwarding platform over the real one), a bus that gives the worker up, and a run
// as a new process of the agent makes it.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "host/host_bus.h"
#include "platform/platform.h"
#include "policy/policy_settings.h"
#include "reregist/cycle.h"
#include "tests/native/support/capture_bus.h"

namespace orvel::testing {

// A process that dies after `changesLeft` changes of a file: what it changes after that never reaches it.
template <class Base>
class DyingProcess final : public Base {
 public:
  using Base::Base;
  std::optional<int> changesLeft;
  int changes = 0;

  platform::Result<void> WriteProfileString(const std::u16string& file,
                                            const std::u16string& section,
                                            const std::u16string& key,
                                            const std::u16string& value) override {
    if (!Reaches())
      return {};
    return Base::WriteProfileString(file, section, key, value);
  }
  platform::Result<void> WriteProfileSection(const std::u16string& file,
                                             const std::u16string& section,
                                             const std::vector<platform::ProfileEntry>& entries) override {
    if (!Reaches())
      return {};
    return Base::WriteProfileSection(file, section, entries);
  }
  platform::Result<void> RemoveProfileSection(const std::u16string& file,
                                              const std::u16string& section) override {
    if (!Reaches())
      return {};
    return Base::RemoveProfileSection(file, section);
  }

 private:
  bool Reaches() {
    ++changes;
    if (!changesLeft)
      return true;
    if (*changesLeft == 0)
      return false;
    --*changesLeft;
    return true;
  }
};

// Fails the `failAt`-th conversion between code pages (counting from 1), and counts them.
template <class Base>
class FailingConversion final : public Base {
 public:
  using Base::Base;
  int failAt = 0;
  int conversions = 0;

  platform::Result<std::string> FromWide(const char16_t* text, platform::CodePage codePage) override {
    if (++conversions == failAt)
      return platform::Failure{"WideCharToMultiByte", 8};
    return Base::FromWide(text, codePage);
  }
  platform::Result<std::u16string> ToWide(const char* text, platform::CodePage codePage) override {
    if (++conversions == failAt)
      return platform::Failure{"MultiByteToWideChar", 8};
    return Base::ToWide(text, codePage);
  }
};

// A bus whose log lines take so long that the worker is given up on while it writes one.
class GivingUpBus final : public HostBus {
 public:
  explicit GivingUpBus(std::atomic<bool>& abandoned) : abandoned_(abandoned) {}
  void Log(SourceLine, uint32_t, const char16_t*) override { abandoned_ = true; }
  void Log(SourceLine, uint32_t, const char16_t*, const std::u16string&) override { abandoned_ = true; }
  void Log(SourceLine, uint32_t, const char16_t*, const std::u16string&, int32_t) override {
    abandoned_ = true;
  }
  int32_t Notify(int32_t, int32_t, void*, int32_t) override { return 0; }

 private:
  std::atomic<bool>& abandoned_;
};

// An enabled employee-number policy with the checksum "C1", the name and telephone items switched on.
inline policy::PolicySettings EmployeeNumberPolicy(const char16_t* forceTime) {
  policy::PolicySettings settings;
  settings.policyEnabled = true;
  settings.policyCrc = u"C1";
  settings.registType = u"0";
  settings.forceTime = forceTime;
  settings.sendName = u"1";
  settings.sendTel = u"1";
  return settings;
}

// One run as a fresh process of the agent makes it: its own cycle state, user-lookup library (unloaded
// after) and record memory. Gives the run's lines; `notifications` receives how many it sent.
inline std::vector<std::u16string> RunInNewProcess(platform::Platform& platform,
                                                   const policy::PolicySettings& settings,
                                                   size_t* notifications = nullptr) {
  reregist::UserLookupLibrary lookup;
  reregist::ProcessRecordMemory memory;
  reregist::CycleState state(lookup, memory);
  CaptureBus bus;
  reregist::CycleServices services{platform, bus, state};
  reregist::RunReRegistCycle(settings, services);
  if (notifications != nullptr)
    *notifications = bus.Notifications().size();
  return bus.Texts();
}

}  // namespace orvel::testing
