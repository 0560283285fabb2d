// Whole decimal numbers as a person writes them on a command line or in a scenario.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvel::sim {

// The number `text` is, when it is a decimal number from `low` to `high` with nothing before or after it
// (no blanks, no fraction); nothing otherwise.
std::optional<int64_t> ReadWholeNumber(const std::string& text, int64_t low, int64_t high);

}  // namespace orvel::sim
