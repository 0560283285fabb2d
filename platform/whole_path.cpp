#include "platform/whole_path.h"

#include <algorithm>
#include <vector>

namespace orvel::platform {

std::optional<std::u16string> ReadWholePath(
    const std::function<uint32_t(char16_t* buffer, uint32_t capacity)>& fill) {
  for (uint32_t capacity = 260;; capacity = std::min(capacity * 2, kLongestPathUnits)) {
    std::vector<char16_t> buffer(capacity, u'\0');
    const uint32_t length = fill(buffer.data(), capacity);
    if (length == 0)
      return std::nullopt;
    // A cut text fills the whole buffer (with or without a terminator, as the system version decides).
    if (length < capacity)
      return std::u16string(buffer.data(), length);
    if (capacity == kLongestPathUnits)
      return std::nullopt;
  }
}

}  // namespace orvel::platform
