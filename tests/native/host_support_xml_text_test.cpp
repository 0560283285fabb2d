// The tools' XML text (JUnit reports of orvel-host and of the Windows test bundle's runner).
#include <gtest/gtest.h>

#include "tests/native/support/hex_bytes.h"
#include "tools/host_support/xml_text.h"

namespace orvel::sim {
namespace {

TEST(XmlText, MarkupIsReferencedAndWhatXmlCannotCarryIsReplaced) {
  const std::pair<std::string, std::string> cases[] = {
      {"a<b>&\"c\"'d'", "a&lt;b&gt;&amp;&quot;c&quot;&apos;d&apos;"},
      {"line\r\nnext\ttab", "line&#13;\nnext\ttab"},  // CR would be read back as a line feed
      {std::string("nul\0bel\x07", 8),
       "nul\xEF\xBF\xBD"
       "bel\xEF\xBF\xBD"},                                       // controls XML 1.0 lacks
      {"\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // U+FFFE and U+FFFF are no characters
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},  // well-formed UTF-8 as it is
      {"\xC3"
       "x",
       "\xEF\xBF\xBD"
       "x"},                                                     // a lead without its continuation
      {"\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // one per maximal ill-formed subpart
      {"\xFF", "\xEF\xBF\xBD"},
      {"", ""},
  };
  for (const auto& [text, escaped] : cases)
    EXPECT_EQ(testing::HexBytes(XmlEscaped(text)), testing::HexBytes(escaped)) << testing::HexBytes(text);
}

}  // namespace
}  // namespace orvel::sim
