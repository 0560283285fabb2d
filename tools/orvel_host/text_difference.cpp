/*
 * Finds the first differing character by cutting both texts into character offsets and comparing
 * them index by index, then shows a window around that index from each side. Working in characters
 * keeps a cut from landing inside a multi-byte sequence.
 */
#include "tools/orvel_host/text_difference.h"

#include <vector>

namespace orvel::sim {
namespace {

// The byte offsets where the characters of `text` start, and its size at the end. A byte that cannot
// start a sequence counts as a character of its own.
std::vector<size_t> CharacterStarts(const std::string& text) {
  std::vector<size_t> starts;
  for (size_t at = 0; at < text.size();) {
    starts.push_back(at);
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A sequence that would run past the end advances by one byte only, so no offset exceeds the
    // size of the text.
    at += length <= text.size() - at ? length : 1;
  }
  starts.push_back(text.size());
  return starts;
}

std::string Window(const std::string& text, const std::vector<size_t>& starts, size_t at, size_t window) {
  const size_t characters = starts.size() - 1;
  const size_t first = at > window ? at - window : 0;
  // With window 20 and `at` 30, characters 10 to 49 are shown: 20 before the differing one, and 20
  // from it onwards.
  const size_t end = std::min(characters, at + window);
  return (first > 0 ? "…" : "") + text.substr(starts[first], starts[end] - starts[first]) +
         (end < characters ? "…" : "");
}

}  // namespace

std::optional<TextDifference> FirstDifference(const std::string& expected,
                                              const std::string& actual,
                                              size_t window) {
  if (expected == actual)
    return std::nullopt;
  const std::vector<size_t> expectedStarts = CharacterStarts(expected);
  const std::vector<size_t> actualStarts = CharacterStarts(actual);
  size_t at = 0;
  // The last entry of each list is the text's size, not a character. When one text is a prefix of
  // the other, the loop stops at the shorter one's end: "abc" against "abcd" gives `at` 3,
  // position 4.
  while (at + 1 < expectedStarts.size() && at + 1 < actualStarts.size()) {
    const size_t e = expectedStarts[at], a = actualStarts[at];
    if (expected.compare(e, expectedStarts[at + 1] - e, actual, a, actualStarts[at + 1] - a) != 0)
      break;
    ++at;
  }
  return TextDifference{at + 1, Window(expected, expectedStarts, at, window),
                        Window(actual, actualStarts, at, window)};
}

}  // namespace orvel::sim
