// Conversions between wide, system and UTF-8 text over the real code pages, with the system code page set
// to 936 (GBK) and to 1252 (Western European).
#include <gtest/gtest.h>

#include "tests/native/support/fake_platform.h"
#include "tests/native/support/hex_bytes.h"
#include "text/conversions.h"

namespace orvel::text {
namespace {

using platform::CodePage;
using testing::FakePlatform;

using testing::HexBytes;

FakePlatform& WithSystemCodePage(FakePlatform& platform, uint32_t codePage) {
  platform.SetSystemCodePage(codePage);
  return platform;
}

struct WideToSystemCase {
  uint32_t codePage;
  std::u16string wide;
  std::string system;
};

TEST(TextConversions, WideToSystemUsesTheSystemCodePageAndItsDefaultCharacter) {
  const WideToSystemCase cases[] = {
      {936, u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},  // 中文 in GBK
      {1252, u"\u4E2D\u6587", "??"},               // not in 1252: its default character
      {1252, u"caf\u00E9", "caf\xE9"},
      {936, u"a\u0E01b", "a?b"},  // a Thai letter is in neither code page
      {1252, u"a\u0E01b", "a?b"},
      {936, u"", ""},
      {1252, u"", ""},
      {936, std::u16string(u"ab\0cd", 5), "ab"},  // input ends at its first zero unit
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    std::string out = "previous";
    EXPECT_TRUE(WideToSystem(WithSystemCodePage(platform, c.codePage), c.wide, out)) << c.codePage;
    EXPECT_EQ(HexBytes(out), HexBytes(c.system)) << "code page " << c.codePage;
  }
}

struct SystemToWideCase {
  uint32_t codePage;
  std::string system;
  std::u16string wide;
};

TEST(TextConversions, SystemToWideReadsTheSystemCodePage) {
  const SystemToWideCase cases[] = {
      {936, "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},
      {1252, "\xD6\xD0", u"\u00D6\u00D0"},  // the same bytes are two Latin letters in 1252
      {936, "plain", u"plain"},
      {1252, "", u""},
      {936, std::string("ab\0cd", 5), u"ab"},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    std::u16string out = u"previous";
    EXPECT_TRUE(SystemToWide(WithSystemCodePage(platform, c.codePage), c.system, out));
    EXPECT_EQ(out, c.wide) << "code page " << c.codePage;
  }
}

TEST(TextConversions, Utf8DirectionsKeepEveryCharacter) {
  FakePlatform platform;
  const std::pair<std::u16string, std::string> cases[] = {
      {u"\u4E2D", "\xE4\xB8\xAD"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},  // a surrogate pair is one four-byte character
      {u"ASCII only", "ASCII only"},
      {u"", ""},
  };
  for (const auto& [wide, utf8] : cases) {
    std::string narrow = "previous";
    EXPECT_TRUE(WideToUtf8(platform, wide, narrow));
    EXPECT_EQ(HexBytes(narrow), HexBytes(utf8));
    std::u16string back = u"previous";
    EXPECT_TRUE(Utf8ToWide(platform, utf8, back));
    EXPECT_EQ(back, wide);
  }
}

TEST(TextConversions, InvalidUtf8StillConvertsWithTheRestIntact) {
  FakePlatform platform;
  for (const std::string invalid : {"ab\xFF"
                                    "cd",
                                    "ab\xC3"
                                    "cd",
                                    "ab\xED\xA0\x80"
                                    "cd"}) {
    std::u16string out;
    ASSERT_TRUE(Utf8ToWide(platform, invalid, out)) << HexBytes(invalid);
    EXPECT_EQ(out.substr(0, 2), u"ab");
    EXPECT_EQ(out.substr(out.size() - 2), u"cd");
    EXPECT_NE(out.find(u'\uFFFD'), std::u16string::npos) << "the invalid bytes are substituted";
  }
}

TEST(TextConversions, SystemToUtf8KeepsAsciiAndConvertsSystemCharacters) {
  std::string ascii;
  for (int b = 1; b < 0x80; ++b)
    ascii += static_cast<char>(b);
  for (const uint32_t codePage : {936u, 1252u}) {
    FakePlatform platform;
    std::string out;
    EXPECT_TRUE(SystemToUtf8(WithSystemCodePage(platform, codePage), ascii, out));
    EXPECT_EQ(out, ascii) << "code page " << codePage;
    out = "previous";
    EXPECT_TRUE(SystemToUtf8(platform, "", out));
    EXPECT_EQ(out, "");
  }
  FakePlatform gbk;
  std::string out;
  EXPECT_TRUE(SystemToUtf8(WithSystemCodePage(gbk, 936), "\xD5\xC5\xC8\xFD", out));  // 张三
  EXPECT_EQ(HexBytes(out), HexBytes("\xE5\xBC\xA0\xE4\xB8\x89"));
  FakePlatform western;
  EXPECT_TRUE(SystemToUtf8(WithSystemCodePage(western, 1252), "\xD5\xC5", out));
  EXPECT_EQ(HexBytes(out), HexBytes("\xC3\x95\xC3\x85"));
}

// A platform whose conversions fail for one code page, as a platform without that code page does.
class FailingCodePage : public FakePlatform {
 public:
  explicit FailingCodePage(CodePage failing) : failing_(failing) {}
  platform::Result<std::string> FromWide(const char16_t* text, CodePage codePage) override {
    if (codePage == failing_)
      return platform::Failure{"WideCharToMultiByte", 87};
    return FakePlatform::FromWide(text, codePage);
  }
  platform::Result<std::u16string> ToWide(const char* text, CodePage codePage) override {
    if (codePage == failing_)
      return platform::Failure{"MultiByteToWideChar", 87};
    return FakePlatform::ToWide(text, codePage);
  }

 private:
  CodePage failing_;
};

TEST(TextConversions, AFailedConversionLeavesTheTargetAsItWas) {
  FailingCodePage noSystem(CodePage::kSystem);
  FailingCodePage noUtf8(CodePage::kUtf8);
  std::string narrow = "kept";
  std::u16string wide = u"kept";

  EXPECT_FALSE(WideToMultiByte(noSystem, u"x", CodePage::kSystem).ok());
  EXPECT_FALSE(MultiByteToWide(noUtf8, "x", CodePage::kUtf8).ok());
  EXPECT_FALSE(WideToSystem(noSystem, u"x", narrow));
  EXPECT_FALSE(SystemToWide(noSystem, "x", wide));
  EXPECT_FALSE(WideToUtf8(noUtf8, u"x", narrow));
  EXPECT_FALSE(Utf8ToWide(noUtf8, "x", wide));
  EXPECT_FALSE(SystemToUtf8(noSystem, "x", narrow)) << "first step fails";
  EXPECT_FALSE(SystemToUtf8(noUtf8, "x", narrow)) << "second step fails";
  EXPECT_EQ(narrow, "kept");
  EXPECT_EQ(wide, u"kept");

  // A system code page the platform has no tables for fails the same way.
  FakePlatform unknown;
  EXPECT_FALSE(WideToSystem(WithSystemCodePage(unknown, 437), u"x", narrow));
  EXPECT_EQ(narrow, "kept");
}

}  // namespace
}  // namespace orvel::text
