// The texts the tests expect, taken from the plug-in's catalogue of log lines.
#pragma once

#include <string>

#include "host/log_lines.h"

namespace orvel::testing {

// A line without arguments as it is logged, or the beginning every line of a format shares: its text up
// to the first conversion.
template <class... Arguments>
std::u16string Lead(const LogLine<Arguments...>& line) {
  const std::u16string format = line.format();
  return format.substr(0, format.find(u'%'));
}

}  // namespace orvel::testing
