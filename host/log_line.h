// A line the plug-in logs: its level and format, with the kinds of the format's arguments in its type.
//
// The catalogue (host/log_lines.h) declares every line once as a constexpr LogLine; the constructor checks
// at compile time that the format's conversions are exactly the arguments the type names ("%s" wide text,
// "%d" or "%u" a 32-bit number), so an entry whose format and arguments differ does not compile, and
// neither does a Log call with a missing or extra argument.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host_bus.h"

namespace orvel {

enum class LogArgument { kText, kNumber };

template <class T>
struct LogArgumentOf;
template <>
struct LogArgumentOf<std::u16string> {
  static constexpr LogArgument kind = LogArgument::kText;
};
template <>
struct LogArgumentOf<int32_t> {
  static constexpr LogArgument kind = LogArgument::kNumber;
};

// Whether the conversions of `format`, in order, are exactly `arguments` ("%%" is none).
template <size_t N>
constexpr bool ConversionsAre(const char16_t* format, const std::array<LogArgument, N>& arguments) {
  size_t next = 0;
  for (const char16_t* p = format; *p != u'\0'; ++p) {
    if (*p != u'%')
      continue;
    ++p;
    LogArgument kind = LogArgument::kText;
    if (*p == u'%')
      continue;
    if (*p == u's')
      kind = LogArgument::kText;
    else if (*p == u'd' || *p == u'u')
      kind = LogArgument::kNumber;
    else
      return false;  // a conversion the host's renderers do not share, or a lone '%' at the end
    if (next == N || arguments[next] != kind)
      return false;
    ++next;
  }
  return next == N;
}

// Never defined: reached only while the compiler evaluates an entry whose format does not match its
// arguments, where calling it makes the constant expression, and so the build, fail.
void LogFormatDoesNotMatchItsArguments();

template <class... Arguments>
class LogLine {
 public:
  constexpr LogLine(uint32_t level, const char16_t* format) : level_(level), format_(format) {
    if (!ConversionsAre(format,
                        std::array<LogArgument, sizeof...(Arguments)>{LogArgumentOf<Arguments>::kind...}))
      LogFormatDoesNotMatchItsArguments();
  }

  constexpr uint32_t level() const { return level_; }
  constexpr const char16_t* format() const { return format_; }

 private:
  uint32_t level_;
  const char16_t* format_;
};

// Writing a line of the catalogue: one overload per shape of arguments the bus carries.
inline void Log(HostBus& bus, SourceLine where, const LogLine<>& line) {
  bus.Log(where, line.level(), line.format());
}
inline void Log(HostBus& bus,
                SourceLine where,
                const LogLine<std::u16string>& line,
                const std::u16string& text) {
  bus.Log(where, line.level(), line.format(), text);
}
inline void Log(HostBus& bus,
                SourceLine where,
                const LogLine<std::u16string, int32_t>& line,
                const std::u16string& text,
                int32_t number) {
  bus.Log(where, line.level(), line.format(), text, number);
}

}  // namespace orvel
