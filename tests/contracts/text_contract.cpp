// The text interface's contract: UTF-8 and the system code page in both directions, at the bytes where
// conversions go wrong (ill-formed UTF-8, lone surrogates, characters a code page lacks), and the
// case-blind comparison.
#include <gtest/gtest.h>

#include "tests/contracts/contract_text.h"
#include "tests/contracts/contract_world.h"
#include "tests/native/support/hex_bytes.h"

namespace orvel::contracts {
namespace {

using platform::CodePage;
using testing::HexBytes;

// One U+FFFD for each maximal ill-formed subpart, except that a lead and a second byte outside the lead's
// range are one (as Windows converts with flags 0).
const std::pair<std::string, std::u16string> kUtf8ToWide[] = {
    {"\xE4\xB8"
     "A",
     u"\uFFFDA"},                                 // cut short: one for the start
    {"\xF0\x9F\x98", u"\uFFFD"},                  // cut at the end
    {"\xC0\xAF", u"\uFFFD\uFFFD"},                // an overlong lead leads nothing
    {"\xE0\x80\x80", u"\uFFFD\uFFFD"},            // overlong: the lead with its second byte, then the third
    {"\xED\xA0\x80", u"\uFFFD\uFFFD"},            // a surrogate, likewise
    {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF, likewise
    {"\xFF\xFE", u"\uFFFD\uFFFD"},                // stray bytes one by one
    {"\xC3\xC3\xA9", u"\uFFFD\u00E9"},            // a lead cut by the next lead
    {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},          // the largest character is kept
    {"\xF0\x9F\x98\x80", u"\U0001F600"},          // four bytes are a surrogate pair
    {"", u""},
};

struct WideCase {
  std::u16string wide;
  std::string utf8;
  std::string in936;
  std::string in1252;
};

const WideCase kFromWide[] = {
    {u"a\xD800"
     u"b",
     "a\xEF\xBF\xBD"
     "b",
     "a?b", "a?b"},                                   // a lone high surrogate
    {u"\xDC00", "\xEF\xBF\xBD", "?", "?"},            // a lone low surrogate
    {u"\U0001F600", "\xF0\x9F\x98\x80", "??", "??"},  // a pair: one character of two units
    {u"\u4E2D", "\xE4\xB8\xAD", "\xD6\xD0", "?"},     // in GBK only
    {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC", "\xA8\xA6\x80", "\xE9\x80"},  // é and the euro sign
    {u"\u0E01", "\xE0\xB8\x81", "?", "?"},                                  // in neither code page
};

}  // namespace

void CheckText(platform::Text& text, uint32_t systemCodePage) {
  ASSERT_TRUE(systemCodePage == 936 || systemCodePage == 1252) << systemCodePage;
  for (const auto& [utf8, wide] : kUtf8ToWide) {
    const platform::Result<std::u16string> out = text.ToWide(utf8.c_str(), CodePage::kUtf8);
    ASSERT_EQ(Outcome(out), "ok") << HexBytes(utf8);
    EXPECT_EQ(*out, wide) << HexBytes(utf8);
  }
  for (const WideCase& c : kFromWide) {
    const platform::Result<std::string> utf8 = text.FromWide(c.wide.c_str(), CodePage::kUtf8);
    ASSERT_EQ(Outcome(utf8), "ok");
    EXPECT_EQ(HexBytes(*utf8), HexBytes(c.utf8));
    const platform::Result<std::string> system = text.FromWide(c.wide.c_str(), CodePage::kSystem);
    ASSERT_EQ(Outcome(system), "ok");
    EXPECT_EQ(HexBytes(*system), HexBytes(systemCodePage == 936 ? c.in936 : c.in1252))
        << "code page " << systemCodePage << ", " << HexBytes(c.utf8);
  }

  EXPECT_TRUE(text.EqualIgnoringCase(u"Administrator", u"ADMINISTRATOR"));
  EXPECT_TRUE(text.EqualIgnoringCase(u"\u00C9cole", u"\u00E9COLE"));  // beyond ASCII too
  EXPECT_TRUE(text.EqualIgnoringCase(u"", u""));
  EXPECT_FALSE(text.EqualIgnoringCase(u"user1", u"user2"));
  EXPECT_FALSE(text.EqualIgnoringCase(u"user", u"user "));
}

}  // namespace orvel::contracts
