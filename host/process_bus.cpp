/*
 * Turns HostBus calls into calls on the process-wide bus function, adding the module identifier
 * and the source path in Windows form. Text arguments first pass through FittedArgument, which
 * shortens a long one to make the filled-in line fit kLongestLogLine.
 */
#include "host/bus.h"
#include "host/host_bus.h"

#include <string>

namespace orvel {
namespace {

const HostWideChar* HostText(const char16_t* text) {
  return reinterpret_cast<const HostWideChar*>(text);
}

// Room for a 32-bit number in any conversion.
constexpr size_t kNumberUnits = 11;

class BusFunctionChannel final : public HostBus {
 public:
  void Log(SourceLine where, uint32_t level, const char16_t* format) override {
    WriteLog(kModuleId, level, WindowsSourcePath(where.file).c_str(), where.line, HostText(format));
  }
  void Log(SourceLine where, uint32_t level, const char16_t* format, const std::u16string& text) override {
    // The path and the fitted text are temporaries that live until WriteLog returns, so the
    // pointers passed on are good only during this call.
    WriteLog(kModuleId, level, WindowsSourcePath(where.file).c_str(), where.line, HostText(format),
             HostText(FittedArgument(format, text, 0).c_str()));
  }
  void Log(SourceLine where,
           uint32_t level,
           const char16_t* format,
           const std::u16string& text,
           int32_t number) override {
    // Keeps 11 units free for the number, as many as -2147483648 takes.
    WriteLog(kModuleId, level, WindowsSourcePath(where.file).c_str(), where.line, HostText(format),
             HostText(FittedArgument(format, text, kNumberUnits).c_str()), number);
  }
  int32_t Notify(int32_t a, int32_t b, void* c, int32_t d) override { return NotifyFramework(a, b, c, d); }
};

}  // namespace

HostBus& ProcessBus() {
  static BusFunctionChannel channel;
  return channel;
}

std::u16string FittedArgument(const char16_t* format, const std::u16string& text, size_t reserved) {
  const size_t formatUnits = std::char_traits<char16_t>::length(format);
  // The format's own text stays; its conversions give way to what they hold.
  const size_t fixed = formatUnits + reserved;
  // The comparison keeps the unsigned subtraction from wrapping. A format of 20 units with 11
  // reserved leaves 8192 - 31 = 8161, so a text of 9000 units keeps 8160 and the ellipsis.
  const size_t room = kLongestLogLine > fixed ? kLongestLogLine - fixed : 0;
  if (text.size() <= room)
    return text;
  const std::u16string ellipsis = u"…";
  size_t kept = room > ellipsis.size() ? room - ellipsis.size() : 0;
  if (kept > 0 && text[kept - 1] >= 0xD800 && text[kept - 1] <= 0xDBFF)
    --kept;  // the pair's second half lies beyond
  return text.substr(0, kept) + ellipsis;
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
