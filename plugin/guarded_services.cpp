#include "plugin/guarded_services.h"

namespace orvel {
namespace {

// What every call of an abandoned worker answers: it was not made.
constexpr platform::Failure kDropped{"abandoned worker", 0};

class GuardedLibrary final : public platform::Library {
 public:
  GuardedLibrary(std::unique_ptr<platform::Library> inner, const std::atomic<bool>& abandoned)
      : inner_(std::move(inner)), abandoned_(abandoned) {}
  platform::Result<void*> FindExport(const char* name) const override {
    if (abandoned_.load())
      return kDropped;
    return inner_->FindExport(name);
  }

 private:
  // Owned here, so destroying the wrapper releases the real library whatever the flag says.
  std::unique_ptr<platform::Library> inner_;
  // A reference, not a copy: raising the flag also silences libraries loaded before that moment.
  const std::atomic<bool>& abandoned_;
};

}  // namespace

platform::Failure GuardedPlatform::Refused(const platform::PlatformCall&) {
  return kDropped;
}

std::unique_ptr<platform::Library> GuardedPlatform::Handed(std::unique_ptr<platform::Library> library,
                                                           std::u16string_view) {
  return std::make_unique<GuardedLibrary>(std::move(library), abandoned_);
}

void GuardedBus::Log(SourceLine where, uint32_t level, const char16_t* format) {
  if (!Silent())
    inner_.Log(where, level, format);
}

void GuardedBus::Log(SourceLine where, uint32_t level, const char16_t* format, const std::u16string& text) {
  if (!Silent())
    inner_.Log(where, level, format, text);
}

void GuardedBus::Log(SourceLine where,
                     uint32_t level,
                     const char16_t* format,
                     const std::u16string& text,
                     int32_t number) {
  if (!Silent())
    inner_.Log(where, level, format, text, number);
}

int32_t GuardedBus::Notify(int32_t a, int32_t b, void* c, int32_t d) {
  return Silent() ? 1 : inner_.Notify(a, b, c, d);
}

std::optional<std::string> GuardedUserLookup::GetEmployeeNumber(platform::Platform&, HostBus& bus) {
  // Passes a predicate rather than the flag's present value, so a flag raised midway still stops
  // the look-up's later steps.
  return library_.GetEmployeeNumber(unguarded_, bus, [this] { return !abandoned_.load(); });
}

std::optional<reregist::KeptRecord> GuardedRecordMemory::Kept(const std::u16string& path) {
  if (abandoned_.load())
    return std::nullopt;
  return memory_.Kept(path);
}

void GuardedRecordMemory::Keep(const std::u16string& path, const reregist::KeptRecord& record) {
  if (!abandoned_.load())
    memory_.Keep(path, record);
}

void GuardedRecordMemory::Forget(const std::u16string& path) {
  if (!abandoned_.load())
    memory_.Forget(path);
}

}  // namespace orvel
