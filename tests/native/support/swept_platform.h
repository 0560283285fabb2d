// A platform that passes every call on to another one (the fake, in the sweeps) and reports it to a
// CallPlan first: a call the plan fails answers as the system's failure would and never reaches the inner
// platform; a call chosen for close is held after it has done its work. Libraries, threads and stop
// events it hands out report in the same way, so the plan sees every call the code makes.
//
// The list of calls is the forwarding platform's, so a call added to one of the platform's interfaces is
// swept as soon as it is listed there.
#pragma once

#include <memory>
#include <string>
#include "platform/forwarding_platform.h"
#include "tests/native/support/call_plan.h"

namespace orvel::testing {

class SweptPlatform final : public platform::ForwardingPlatform {
 public:
  SweptPlatform(platform::Platform& inner, CallPlan& plan) : ForwardingPlatform(inner), plan_(plan) {}

 private:
  // Reports the call to the plan, which decides whether it fails; a call the interface gives no failure
  // never does.
  Admission Enter(const platform::PlatformCall& call) override;
  void Leave(const platform::PlatformCall& call, size_t ticket) override;
  // The system function's failure, as ERROR_GEN_FAILURE: a failure the code can only report.
  platform::Failure Refused(const platform::PlatformCall& call) override;
  std::unique_ptr<platform::Library> Handed(std::unique_ptr<platform::Library> library,
                                            std::u16string_view fileName) override;
  std::unique_ptr<platform::Thread> Handed(std::unique_ptr<platform::Thread> thread) override;
  std::unique_ptr<platform::StopEvent> Handed(std::unique_ptr<platform::StopEvent> event) override;
  std::function<void()> ThreadBody(std::function<void()> body) override;

  static constexpr uint32_t kInjectedError = 31;

  CallPlan& plan_;
};

}  // namespace orvel::testing
