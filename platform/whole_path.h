// Reading a path from a Windows call that fills a caller's buffer of fixed size and cuts what does not fit
// (GetModuleFileNameW), without cutting it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orvel::platform {

// The longest path Windows gives, in UTF-16 units with its terminator.
constexpr uint32_t kLongestPathUnits = 32768;

// `fill(buffer, capacity)` writes at most `capacity` units into `buffer` and answers the length of the
// text without its terminator, `capacity` when the text was cut, or 0 when it failed. The buffer starts at
// 260 units and doubles until the text fits, up to kLongestPathUnits. The whole text; empty optional when
// `fill` failed or the text did not fit even then.
[[nodiscard]] std::optional<std::u16string> ReadWholePath(
    const std::function<uint32_t(char16_t* buffer, uint32_t capacity)>& fill);

}  // namespace orvel::platform
