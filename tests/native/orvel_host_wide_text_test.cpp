// orvel-host's UTF-8 and UTF-16 conversions, which both lanes share: a std::wstring carries UTF-16 units,
// so a character beyond the basic plane is two units on Linux too, and nothing is lost or cut at a zero.
#include <gtest/gtest.h>

#include <string>

#include "tools/orvel_host/utf8_text.h"  // ShowBytes
#include "tools/orvel_host/wide_text.h"

namespace orvel::sim {
namespace {

TEST(OrvelHostWideText, Utf8BecomesUtf16UnitsAndBack) {
  struct Case {
    const char* what;
    std::string utf8;
    std::wstring units;
  };
  const Case cases[] = {
      {"empty", "", L""},
      {"ASCII", "abc", L"abc"},
      {"zero bytes stay", std::string("a\0b\0", 4), std::wstring(L"a\0b\0", 4)},
      {"two and three bytes", "\xC3\xBC\xE5\xBC\xA0", {0x00FC, 0x5F20}},
      {"beyond the basic plane: a surrogate pair", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"the last code point", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToWideReplacing(c.utf8), c.units) << c.what;
    EXPECT_EQ(WideToUtf8(c.units), c.utf8) << c.what;
  }
}

// Each maximal ill-formed part is one U+FFFD, Unicode's recommended practice (where RepairedUtf8, for the
// reports, makes one of a whole run), and the text after it is kept.
TEST(OrvelHostWideText, IllFormedUtf8BecomesOneReplacementPerMaximalPart) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {"\xFF", r},
      {"a\xC3", "a" + r},  // cut at the end
      {"\xE5\xBC"
       "x",
       r + "x"},            // cut before a character: one part
      {"\xF0\x9F\x98", r},  // a four-byte form cut short
      {"\xC0\xAF"
       "b",
       r + r + "b"},                        // an overlong form: no lead, two parts
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"\x80\x80", r + r},                  // continuation bytes alone
      {"ok\xFEok", "ok" + r + "ok"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WideToUtf8(Utf8ToWideReplacing(c.bytes)), c.utf8) << ShowBytes(c.bytes);
}

TEST(OrvelHostWideText, ALoneSurrogateBecomesTheReplacementCharacter) {
  const std::string kReplacement = "\xEF\xBF\xBD";
  struct Case {
    std::wstring units;
    std::string utf8;
  };
  const Case cases[] = {
      {{0xD83D}, kReplacement},
      {{0xDE00, L'a'}, kReplacement + "a"},
      {{L'a', 0xD83D, L'b'}, "a" + kReplacement + "b"},
      {{0xDE00, 0xD83D}, kReplacement + kReplacement},  // a low before a high is no pair
  };
  for (const Case& c : cases)
    EXPECT_EQ(WideToUtf8(c.units), c.utf8) << ShowBytes(c.utf8);
  const char16_t pair[] = {0xD83D, 0xDE00, 0};
  EXPECT_EQ(WideToUtf8(pair), "\xF0\x9F\x98\x80") << "the agent's UTF-16 names convert the same way";
  EXPECT_EQ(WideToUtf8(static_cast<const char16_t*>(nullptr)), "");
}

}  // namespace
}  // namespace orvel::sim
