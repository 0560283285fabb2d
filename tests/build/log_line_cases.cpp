// Uses of the log catalogue, one per LOG_LINE_CASE: case 0 is right and must compile, every other one is
// wrong and must not (log_line_arguments.cmake compiles each).
#include "host/log_lines.h"

namespace orvel {

void Uses(HostBus& bus, const std::u16string& answer) {
#if LOG_LINE_CASE == 0
  Log(bus, ORVEL_HERE, log_lines::kFirstPolicy);
  Log(bus, ORVEL_HERE, log_lines::kServerAnswer, answer);
  Log(bus, ORVEL_HERE, log_lines::kPolicyReceived, answer, 7);
  constexpr LogLine<log_lines::Text, log_lines::Number> kTwo{kDetailLevel, u"a-%s-%d-100%%"};
  Log(bus, ORVEL_HERE, kTwo, answer, 1);
#elif LOG_LINE_CASE == 1
  Log(bus, ORVEL_HERE, log_lines::kServerAnswer);  // its answer is missing
#elif LOG_LINE_CASE == 2
  Log(bus, ORVEL_HERE, log_lines::kFirstPolicy, answer);  // an argument too many
#elif LOG_LINE_CASE == 3
  Log(bus, ORVEL_HERE, log_lines::kPolicyReceived, answer);  // the number is missing
#elif LOG_LINE_CASE == 4
  constexpr LogLine<log_lines::Text> kNoConversion{kDetailLevel, u"no conversion"};
  Log(bus, ORVEL_HERE, kNoConversion, answer);
#elif LOG_LINE_CASE == 5
  constexpr LogLine<> kOneConversion{kDetailLevel, u"one-%s"};
  Log(bus, ORVEL_HERE, kOneConversion);
#elif LOG_LINE_CASE == 6
  constexpr LogLine<log_lines::Text, log_lines::Number> kTwoTexts{kDetailLevel, u"%s-%s"};
  Log(bus, ORVEL_HERE, kTwoTexts, answer, 1);
#endif
  (void)bus;
  (void)answer;
}

}  // namespace orvel
