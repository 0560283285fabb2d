/*
 * Turns a failed platform call into one line of text and logs it, the overload that takes the
 * failure handing its finished text to the other.
 */
#include "reregist/failure_cause.h"

#include "host/log_lines.h"

namespace orvel::reregist {

std::u16string DescribeFailure(platform::Platform& platform, const platform::Failure& failure) {
  std::u16string text;
  // Function names are ASCII.
  for (const char* c = failure.function; *c != '\0'; ++c)
    text += static_cast<char16_t>(static_cast<unsigned char>(*c));
  const std::string number = std::to_string(failure.code);
  text += u' ';
  // Decimal digits and a minus sign are ASCII, so widening each char needs no conversion.
  text.append(number.begin(), number.end());
  const std::u16string message = platform.ErrorMessage(failure.code);
  // The blank comes only with a message; without one the text ends at the number, as in
  // "LoadLibraryExW 126".
  if (!message.empty())
    text += u' ' + message;
  return text;
}

void LogFailureCause(HostBus& bus, SourceLine where, const std::u16string& cause) {
  Log(bus, where, log_lines::kFailureCause, cause);
}

void LogFailureCause(HostBus& bus,
                     SourceLine where,
                     platform::Platform& platform,
                     const platform::Failure& failure) {
  LogFailureCause(bus, where, DescribeFailure(platform, failure));
}

}  // namespace orvel::reregist
