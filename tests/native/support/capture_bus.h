// A HostBus that keeps every line and notification, for tests of the core.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "host/host_bus.h"

namespace orvel::testing {

struct LoggedLine {
  uint32_t level;
  std::string file;  // as the host receives it: ".\reregist\cycle.cpp"
  int line;
  std::u16string text;  // the format with its arguments filled in
};

struct Notification {
  int32_t a, b;
  void* c;
  int32_t d;
};

class CaptureBus final : public HostBus {
 public:
  void Log(SourceLine where, uint32_t level, const char16_t* format) override;
  void Log(SourceLine where, uint32_t level, const char16_t* format, const std::u16string& text) override;
  void Log(SourceLine where,
           uint32_t level,
           const char16_t* format,
           const std::u16string& text,
           int32_t number) override;
  int32_t Notify(int32_t a, int32_t b, void* c, int32_t d) override;

  int32_t notifyAnswer = 0;

  std::vector<LoggedLine> Lines();
  // The texts of the lines, in order.
  std::vector<std::u16string> Texts();
  std::vector<Notification> Notifications();
  size_t CallCount();

 private:
  void Keep(SourceLine where, uint32_t level, std::u16string text);

  std::mutex mutex_;
  std::vector<LoggedLine> lines_;
  std::vector<Notification> notifications_;
};

}  // namespace orvel::testing
