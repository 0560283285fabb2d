/*
 * Converts with strtoll and checks the result against inclusive bounds.
 */
#include "tools/host_support/whole_number.h"

#include <cerrno>
#include <cstdlib>

namespace orvel::sim {

std::optional<int64_t> ReadWholeNumber(const std::string& text, int64_t low, int64_t high) {
  if (text.empty())
    return std::nullopt;
  char* end = nullptr;
  // strtoll leaves errno alone on success, so an old value would reject a good number.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < low || value > high)
    return std::nullopt;
  return value;
}

}  // namespace orvel::sim
