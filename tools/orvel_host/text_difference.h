// Where two texts part: a long expected value and what the run showed are hard to compare by eye, so a
// failure points at the first character that differs and shows a short stretch of both sides around it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace orvel::sim {

struct TextDifference {
  size_t position = 0;   // of the first differing character, from 1 (a character: one UTF-8 sequence)
  std::string expected;  // up to `window` characters either side of it, "…" where a side is cut
  std::string actual;
};

// Nothing when the texts are equal.
std::optional<TextDifference> FirstDifference(const std::string& expected,
                                              const std::string& actual,
                                              size_t window = 20);

}  // namespace orvel::sim
