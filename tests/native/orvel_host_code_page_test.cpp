// The native lane's code pages for orvel-host's logic (iconv standing in for the system's tables): the
// bytes a run's code page gives a text, a character it lacks as "?", and its bytes read back.
#include <gtest/gtest.h>

#include <string>

#include "tools/orvel_host/utf8_text.h"
#include "tools/orvel_host/wide_text.h"

namespace orvel::sim {
namespace {

TEST(OrvelHostCodePageModel, TextsBecomeTheCodePagesBytesAndBack) {
  struct Case {
    unsigned int codePage;
    std::string utf8;
    std::string bytes;
    std::string back;  // what the bytes read back as
  };
  const Case cases[] = {
      {936, "张伟", "\xD5\xC5\xCE\xB0", "张伟"},
      {936, "a张", "a\xD5\xC5", "a张"},
      {936, "\xC3\x89va", "?va", "?va"},  // É is not in code page 936
      {1252, "Müller", "M\xFCller", "Müller"},
      {1252, "张", "?", "?"},
      {1252, "€", "\x80", "€"},
      {1252, "", "", ""},
      {0, "中文", "中文", "中文"},  // the native system's own text is UTF-8
      {65001,
       "\xFF"
       "a",
       "\xEF\xBF\xBD"
       "a",
       "\xEF\xBF\xBD"
       "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToCodePage(c.utf8, c.codePage), c.bytes) << ShowBytes(c.utf8) << " in " << c.codePage;
    EXPECT_EQ(CodePageToUtf8(c.bytes, c.codePage), c.back) << ShowBytes(c.bytes) << " in " << c.codePage;
  }
  EXPECT_EQ(CodePageToUtf8("\xD5", 936), "\xEF\xBF\xBD") << "a lead byte cut short";
  EXPECT_EQ(SystemToUtf8("ok\xFF"), "ok\xEF\xBF\xBD");
}

}  // namespace
}  // namespace orvel::sim
