// The conversions over Windows' own code pages, run once with code page 936 and once with 1252 as the
// system code page.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/native/support/hex_bytes.h"
#include "text/conversions.h"

namespace orvel::text {
namespace {

using testing::HexBytes;

// What the system code page makes of the same characters.
struct SystemCase {
  // The input; a run compares its result with just one of the two byte strings below.
  std::u16string wide;
  std::string in936;
  std::string in1252;
};

// Each character without a mapping gives one default character, so the first row is four bytes
// under 936 but two question marks under 1252.
const SystemCase kSystemCases[] = {
    {u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4", "??"},
    {u"caf\u00E9", "caf\xA8\xA6", "caf\xE9"},  // GBK has the pinyin letters
    {u"a\u0E01b", "a?b", "a?b"},               // a Thai letter is in neither: the default character
    {u"plain ASCII", "plain ASCII", "plain ASCII"},
    {u"", "", ""},
};

class Win32Conversions : public ::testing::Test {
 protected:
  void SetUp() override {
    // There are expectations for these two code pages only; a fatal failure here keeps the test
    // body from running.
    codePage_ = GetACP();
    ASSERT_TRUE(codePage_ == 936 || codePage_ == 1252) << "system code page " << codePage_;
  }
  const std::string& Expected(const SystemCase& c) const { return codePage_ == 936 ? c.in936 : c.in1252; }

  platform::Platform& platform_ = platform::SystemPlatform();
  UINT codePage_ = 0;
};

TEST_F(Win32Conversions, WideToSystemGivesTheCodePagesBytesOrItsDefaultCharacter) {
  for (const auto& c : kSystemCases) {
    // Starts non-empty so that the empty row also proves that a success replaces the old text.
    std::string out = "previous";
    EXPECT_TRUE(WideToSystem(platform_, c.wide, out));
    EXPECT_EQ(HexBytes(out), HexBytes(Expected(c))) << "code page " << codePage_;
  }
}

TEST_F(Win32Conversions, SystemToWideReadsTheCodePage) {
  std::u16string out = u"previous";
  // The same two bytes are one character under 936 and two under 1252.
  ASSERT_TRUE(SystemToWide(platform_, "\xD6\xD0", out));
  EXPECT_EQ(out, codePage_ == 936 ? u"\u4E2D" : u"\u00D6\u00D0");
  EXPECT_TRUE(SystemToWide(platform_, "", out));
  EXPECT_EQ(out, u"");
}

TEST_F(Win32Conversions, SystemToUtf8KeepsAsciiAndCarriesGbkTitlesOnlyUnder936) {
  std::string ascii;
  // Starts at 1 because the conversions pass c_str() and would stop at a zero byte.
  for (int b = 1; b < 0x80; ++b)
    ascii += static_cast<char>(b);
  std::string out;
  ASSERT_TRUE(SystemToUtf8(platform_, ascii, out));
  EXPECT_EQ(out, ascii);

  ASSERT_TRUE(SystemToUtf8(platform_, "\xD5\xC5\xC8\xFD", out));  // 张三 in GBK
  // Under 936 the four bytes are two characters of three UTF-8 bytes each, six in all; under 1252
  // they are four letters of two bytes each, eight in all.
  EXPECT_EQ(HexBytes(out),
            HexBytes(codePage_ == 936 ? "\xE5\xBC\xA0\xE4\xB8\x89" : "\xC3\x95\xC3\x85\xC3\x88\xC3\xBD"));
}

TEST_F(Win32Conversions, Utf8DirectionsWhateverTheCodePage) {
  std::string narrow;
  // The second character is a surrogate pair in UTF-16 and must come out as one four-byte
  // sequence.
  ASSERT_TRUE(WideToUtf8(platform_, u"\u4E2D\U0001F600", narrow));
  EXPECT_EQ(HexBytes(narrow), HexBytes("\xE4\xB8\xAD\xF0\x9F\x98\x80"));

  std::u16string wide;
  // The literal is split so that "cd" is not read as more hex digits of the escape. Only the text
  // around the invalid byte is checked, not what replaces it.
  ASSERT_TRUE(Utf8ToWide(platform_,
                         "ab\xFF"
                         "cd",
                         wide));
  EXPECT_EQ(wide.substr(0, 2), u"ab");
  EXPECT_EQ(wide.substr(wide.size() - 2), u"cd");

  // The explicit length 5 puts the zero and "cd" into the string; without it the constructor
  // itself would stop at the zero.
  ASSERT_TRUE(Utf8ToWide(platform_, std::string("ab\0cd", 5), wide));
  EXPECT_EQ(wide, u"ab") << "input ends at its first zero";
}

}  // namespace
}  // namespace orvel::text
