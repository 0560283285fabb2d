#include "host/bus.h"
#include "host/host_bus.h"

namespace orvel {
namespace {

const HostWideChar* HostText(const char16_t* text) {
  return reinterpret_cast<const HostWideChar*>(text);
}

class BusFunctionChannel final : public HostBus {
 public:
  void Log(SourceLine where, uint32_t level, const char16_t* format) override {
    WriteLog(kModuleId, level, WindowsSourcePath(where.file).c_str(), where.line, HostText(format));
  }
  void Log(SourceLine where, uint32_t level, const char16_t* format, const std::u16string& text) override {
    WriteLog(kModuleId, level, WindowsSourcePath(where.file).c_str(), where.line, HostText(format),
             HostText(text.c_str()));
  }
  void Log(SourceLine where,
           uint32_t level,
           const char16_t* format,
           const std::u16string& text,
           int32_t number) override {
    WriteLog(kModuleId, level, WindowsSourcePath(where.file).c_str(), where.line, HostText(format),
             HostText(text.c_str()), number);
  }
  int32_t Notify(int32_t a, int32_t b, void* c, int32_t d) override { return NotifyFramework(a, b, c, d); }
};

}  // namespace

HostBus& ProcessBus() {
  static BusFunctionChannel channel;
  return channel;
}

std::string WindowsSourcePath(const char* file) {
  std::string path(file != nullptr ? file : "");
  for (char& c : path) {
    if (c == '/')
      c = '\\';
  }
  return path;
}

}  // namespace orvel
