// The core's channel to the host: log lines and the framework notification. ProcessBus() implements it
// over the process-wide bus function; the native tests capture it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvel {

// Where a log line was written, as __FILE__ (relative to the project, in the build's prefix map) and line.
struct SourceLine {
  const char* file;
  int line;
};
#define ORVEL_HERE (::orvel::SourceLine{__FILE__, __LINE__})

// Level words: the open, close and execute lines, and every other line.
constexpr uint32_t kLifecycleLevel = 0x10000;
constexpr uint32_t kDetailLevel = 0x10001;

class HostBus {
 public:
  virtual ~HostBus() = default;
  // A line whose format has no conversions.
  virtual void Log(SourceLine where, uint32_t level, const char16_t* format) = 0;
  // A line whose format has one "%s", which takes `text`.
  virtual void Log(SourceLine where, uint32_t level, const char16_t* format, const std::u16string& text) = 0;
  // A line whose format has "%s" and then a 32-bit number conversion.
  virtual void Log(SourceLine where,
                   uint32_t level,
                   const char16_t* format,
                   const std::u16string& text,
                   int32_t number) = 0;
  // The framework notification; the host's answer (0: it took it).
  virtual int32_t Notify(int32_t a, int32_t b, void* c, int32_t d) = 0;
};

// The longest log line the plug-in writes, in characters (UTF-16 units) after its conversions are filled in.
constexpr size_t kLongestLogLine = 8192;

// `text` as the "%s" of `format` takes it within kLongestLogLine: whole when the line fits, else cut (never
// inside a surrogate pair) and ended by "…". `reserved` units are kept free for the line's other
// conversions.
[[nodiscard]] std::u16string FittedArgument(const char16_t* format,
                                            const std::u16string& text,
                                            size_t reserved);

// The host bus of this process: every call goes to the stored bus function with module identifier
// 0x201C501 and the source file in Windows form (".\reregist\cycle.cpp").
HostBus& ProcessBus();

// "./reregist/cycle.cpp" as a Windows compiler's __FILE__ gives it: ".\reregist\cycle.cpp".
[[nodiscard]] std::string WindowsSourcePath(const char* file);

}  // namespace orvel
