// Reading whole numbers out of text.
#include <gtest/gtest.h>

#include "text/text_rules.h"

namespace orvel::text {
namespace {

struct NumberCase {
  std::u16string text;
  int32_t value;
};

TEST(TextRules, ReadsAWholeNumberWithClamping) {
  // Leading blanks are skipped, one sign is accepted, and digits count up to the first other unit;
  // no digits there means 0, and values out of range stop at the nearest int32_t limit. The length
  // 5 keeps the zero unit inside the text, and the literal is split because "\034" would be read
  // as one octal escape.
  const NumberCase cases[] = {
      {u"15", 15},
      {u"   15", 15},
      {u"\t\r\n\v\f 15", 15},
      {u"15abc", 15},
      {u"1 5", 1},
      {u"-3", -3},
      {u"+7", 7},
      {u"007", 7},
      {u"abc", 0},
      {u"x15", 0},
      {u"", 0},
      {u"   ", 0},
      {u"-", 0},
      {u"+-3", 0},
      {u"- 3", 0},
      {u"\uFF11\uFF15", 0},  // full-width digits are not decimal digits here
      {std::u16string(u"12\0"
                      u"34",
                      5),
       12},
      {u"99999999999", 2147483647},
      {u"2147483647", 2147483647},
      {u"2147483648", 2147483647},
      {u"-2147483648", -2147483648},
      {u"-2147483649", -2147483648},
      {u"-99999999999", -2147483648},
      {std::u16string(400, u'9'), 2147483647},
      {u"-" + std::u16string(400, u'9'), -2147483648},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadWholeNumber(c.text), c.value)
        << "text of " << c.text.size() << " units starting with unit " << (c.text.empty() ? 0 : c.text[0]);
  }
}

}  // namespace
}  // namespace orvel::text
