/*
 * Turns each forwarded call into a named entry in the CallPlan and lets the plan decide whether it
 * fails. Enter builds the name and kind and returns the plan's index as the ticket, which Leave
 * later hands back. Libraries, threads and stop events are wrapped so that export lookups and
 * waits reach the same plan, and the thread body is wrapped to report the worker's start and end.
 * The wrappers hold the plan by reference, so it must outlive them.
 */
#include "tests/native/support/swept_platform.h"

#include <cstdio>
#include <string>
#include <variant>

namespace orvel::testing {
namespace {

// At most 24 characters of `text` for a call's name: ASCII as it is, anything else as \uXXXX.
std::string Shown(const std::u16string& text) {
  std::string shown;
  // The limit counts UTF-16 units, so a surrogate pair shows as two escapes and can be cut in
  // half. A text of 25 units gives its first 24 and then "...".
  for (size_t i = 0; i < text.size() && i < 24; ++i) {
    if (text[i] >= 0x20 && text[i] < 0x7F) {
      shown += static_cast<char>(text[i]);
    } else {
      // A unit is at most FFFF, so an escape is six characters and its zero: 7 of the 8 bytes.
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\u%04X", static_cast<unsigned>(text[i]));
      shown += escaped;
    }
  }
  return text.size() > 24 ? shown + "..." : shown;
}

std::string Shown(const char* bytes) {
  std::u16string widened;
  // The step through unsigned char keeps byte 0xD6 as 0x00D6; a signed char would widen it to
  // 0xFFD6.
  for (const char* p = bytes; *p != '\0'; ++p)
    widened += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return Shown(widened);
}

std::string Called(const char* function, const std::string& argument) {
  return std::string(function) + "(" + argument + ")";
}

class SweptLibrary final : public platform::Library {
 public:
  SweptLibrary(std::unique_ptr<platform::Library> inner, std::string file, CallPlan& plan)
      : inner_(std::move(inner)), file_(std::move(file)), plan_(plan) {}
  platform::Result<void*> FindExport(const char* name) const override {
    const CallPlan::Entered call = plan_.Enter(Called("FindExport", file_ + ":" + name), CallKind::kOther);
    if (call.fails)
      return platform::Failure{"GetProcAddress", 127};
    platform::Result<void*> address = inner_->FindExport(name);
    // Reached whether or not the inner library has the export; only a failure chosen by the plan
    // skips it.
    plan_.Leave(call);
    return address;
  }

 private:
  std::unique_ptr<platform::Library> inner_;
  std::string file_;
  CallPlan& plan_;
};

// Close's wait for the worker goes by the plan's clock.
class SweptThread final : public platform::Thread {
 public:
  SweptThread(std::unique_ptr<platform::Thread> inner, CallPlan& plan)
      : inner_(std::move(inner)), plan_(plan) {}
  bool WaitForExit(uint32_t timeoutMs) override {
    // The plan receives the real wait as a function, so it can choose the timeout the inner thread
    // is given.
    return plan_.CloseWaits(timeoutMs, [this](uint32_t ms) { return inner_->WaitForExit(ms); });
  }
  bool IsCurrent() const override { return inner_->IsCurrent(); }

 private:
  std::unique_ptr<platform::Thread> inner_;
  CallPlan& plan_;
};

// The worker's wait between cycles ends the run that the sweep looks at.
class SweptStopEvent final : public platform::StopEvent {
 public:
  SweptStopEvent(std::unique_ptr<platform::StopEvent> inner, CallPlan& plan)
      : inner_(std::move(inner)), plan_(plan) {}
  void Signal() override { inner_->Signal(); }
  bool WaitFor(uint32_t timeoutMs) override {
    // Reported before the inner wait, which may block until Signal or the timeout.
    plan_.WorkerWaits();
    return inner_->WaitFor(timeoutMs);
  }

 private:
  std::unique_ptr<platform::StopEvent> inner_;
  CallPlan& plan_;
};

}  // namespace

platform::ForwardingPlatform::Admission SweptPlatform::Enter(const platform::PlatformCall& call) {
  std::string name = std::string(call.name) + "(";
  const char* separator = "";
  for (const platform::CallArgument& argument : call.arguments) {
    name += separator;
    separator = ",";
    // Text goes through Shown to stay short and printable. The last branch takes int64_t only:
    // std::get throws on another alternative, so a new argument type needs its own branch.
    if (const auto* text = std::get_if<std::u16string_view>(&argument))
      name += Shown(std::u16string(*text));
    else if (const auto* bytes = std::get_if<const char*>(&argument))
      name += Shown(*bytes);
    else
      name += std::to_string(std::get<int64_t>(argument));
  }
  name += ")";
  // The refusal is tested first, so a call without a failure is kInfallible even if it writes the
  // profile.
  const CallKind kind = call.refusal == platform::Refusal::kNone ? CallKind::kInfallible
                        : call.writesProfile                     ? CallKind::kRecordWrite
                                                                 : CallKind::kOther;
  const CallPlan::Entered entered = plan_.Enter(std::move(name), kind);
  return {entered.fails, entered.index};
}

void SweptPlatform::Leave(const platform::PlatformCall&, size_t ticket) {
  plan_.Leave(CallPlan::Entered{ticket, false});
}

platform::Failure SweptPlatform::Refused(const platform::PlatformCall& call) {
  return platform::Failure{call.failingFunction, kInjectedError};
}

std::unique_ptr<platform::Library> SweptPlatform::Handed(std::unique_ptr<platform::Library> library,
                                                         std::u16string_view fileName) {
  return std::make_unique<SweptLibrary>(std::move(library), Shown(std::u16string(fileName)), plan_);
}

std::unique_ptr<platform::Thread> SweptPlatform::Handed(std::unique_ptr<platform::Thread> thread) {
  plan_.WorkerLaunched();
  return std::make_unique<SweptThread>(std::move(thread), plan_);
}

std::unique_ptr<platform::StopEvent> SweptPlatform::Handed(std::unique_ptr<platform::StopEvent> event) {
  return std::make_unique<SweptStopEvent>(std::move(event), plan_);
}

std::function<void()> SweptPlatform::ThreadBody(std::function<void()> body) {
  // Clearing body makes the returned function good for one run; a second would call an empty
  // std::function, which throws. It captures this, so the platform must outlive the worker.
  return [this, body = std::move(body)]() mutable {
    plan_.WorkerStarted();
    body();
    body = nullptr;  // what the worker held goes before its end is reported
    plan_.WorkerEnded();
  };
}

}  // namespace orvel::testing
