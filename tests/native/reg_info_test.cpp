// The RegInfo document, byte by byte, and its hand-over.
#include <gtest/gtest.h>

#include "reregist/reg_info.h"
#include "tests/native/support/capture_bus.h"
#include "tests/native/support/catalogue_text.h"
#include "tests/native/support/fake_platform.h"
#include "tests/native/support/fake_registration.h"
#include "tests/native/support/hex_bytes.h"

namespace orvel::reregist {
namespace {

using testing::Lead;
namespace catalogue = log_lines;

// The fixed text before and after the items. The expected documents are built from it, so a
// changed space, quote or attribute order in the XML declaration fails the comparisons. The
// expected log text further down spells the same opening out by hand and must be changed with it.
constexpr char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><RegInfo>";
constexpr char kTail[] = "</RegInfo>";

// The five texts go in the order in which the items appear in the document: organisation, name,
// work number, telephone, mail. They stay raw text rather than bool, so that a case can pass
// spellings other than 0 and 1.
policy::PolicySettings Switches(const char16_t* org,
                                const char16_t* name,
                                const char16_t* workId,
                                const char16_t* tel,
                                const char16_t* mail) {
  policy::PolicySettings settings;
  settings.sendOrg = org;
  settings.sendName = name;
  settings.sendWorkId = workId;
  settings.sendTel = tel;
  settings.sendMail = mail;
  return settings;
}

// Positional initialisation in the same order as the switches. The name is given as UTF-8 bytes,
// E5 BC A0 and E4 B8 89, which are the two characters 张三 in the expected documents.
const UserDetails kDetails{"HQ/IT", "\xE5\xBC\xA0\xE4\xB8\x89", "E1001", "021-555", "a@b.cn"};

TEST(RegInfoDocument, ItemsFollowTheirSwitchesInFixedOrder) {
  struct Case {
    const char* what;
    policy::PolicySettings settings;
    UserDetails details;
    std::string document;
  };
  // An item is written just when its switch is exactly "1": the first case shows that an empty
  // text, "01", " 1" with its blank and "true" all count as off. An empty detail does not drop its
  // item, it gives value="". In the control character case the literal is split after \x01,
  // because the b that follows is a hex digit and would be read as part of the escape.
  const Case cases[] = {
      {"all off", Switches(u"0", u"", u"01", u" 1", u"true"), kDetails, std::string(kHead) + kTail},
      {"telephone only", Switches(u"0", u"0", u"0", u"1", u"0"), kDetails,
       std::string(kHead) + u8"<Item title=\"联系电话\" key=\"tel\" value=\"021-555\"/>" + kTail},
      {"empty detail", Switches(u"0", u"0", u"0", u"1", u"0"), UserDetails{},
       std::string(kHead) + u8"<Item title=\"联系电话\" key=\"tel\" value=\"\"/>" + kTail},
      {"all on", Switches(u"1", u"1", u"1", u"1", u"1"), kDetails,
       std::string(kHead) + u8"<Item title=\"组织机构\" key=\"orgInfo\" value=\"HQ/IT\"/>" +
           u8"<Item title=\"姓名\" key=\"holderName\" value=\"张三\"/>" +
           u8"<Item title=\"员工编号\" key=\"userCode\" value=\"E1001\"/>" +
           u8"<Item title=\"联系电话\" key=\"tel\" value=\"021-555\"/>" +
           u8"<Item title=\"邮箱\" key=\"email\" value=\"a@b.cn\"/>" + kTail},
      {"escaped", Switches(u"0", u"1", u"0", u"0", u"0"), UserDetails{"", "A&B \"<x>\" 'q'", "", "", ""},
       std::string(kHead) +
           u8"<Item title=\"姓名\" key=\"holderName\" value=\"A&amp;B &quot;&lt;x&gt;&quot; "
           u8"&apos;q&apos;\"/>" +
           kTail},
      // What XML cannot hold becomes U+FFFD; tab, LF and CR survive as character references.
      {"not for XML", Switches(u"0", u"1", u"0", u"0", u"0"),
       UserDetails{"",
                   "a\x01"
                   "b\t\n\rc\xEF\xBF\xBE\xED\xA0\x80\xFF\xC3",
                   "", "", ""},
       std::string(kHead) +
           u8"<Item title=\"姓名\" key=\"holderName\" value=\"a\uFFFDb&#9;&#10;&#13;c\uFFFD"
           u8"\uFFFD\uFFFD\uFFFD\"/>" +
           kTail},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BuildRegInfo(c.details, c.settings), c.document) << c.what;
}

// One U+FFFD for each character or stray byte: a forbidden value spelled in full is one character, a cut
// sequence is stray bytes.
TEST(RegInfoDocument, BytesThatAreNotUtf8AreReplacedOneForEachCharacterOrStrayByte) {
  // Each pair holds the raw name and the text expected for it. E0 80 80 has the full length its
  // lead byte announces, so it gives one replacement, while F0 9F 98 lacks its fourth byte and
  // gives three. The last pair marks the limits: U+10FFFF is the highest code point, and a U+FFFD
  // already in the input passes unchanged. The literal before "A" is split because A is a hex
  // digit too.
  const std::pair<std::string, std::string> cases[] = {
      {"\xE0\x80\x80", "\uFFFD"},      // an overlong form
      {"\xF4\x90\x80\x80", "\uFFFD"},  // past U+10FFFF
      {"\xC0\xAF", "\uFFFD\uFFFD"},    // an overlong lead leads nothing
      {"\xE4\xB8"
       "A",
       "\uFFFD\uFFFDA"},                                     // cut short
      {"\xF0\x9F\x98", "\uFFFD\uFFFD\uFFFD"},                // cut at the end
      {"\xF4\x8F\xBF\xBF\xEF\xBF\xBD", "\U0010FFFF\uFFFD"},  // kept as they are
  };
  // With the name switch alone on, the document is this head, the converted name and the tail, so
  // a mismatch can come from the name's bytes alone.
  const std::string head = std::string(kHead) + u8"<Item title=\"姓名\" key=\"holderName\" value=\"";
  for (const auto& [name, shown] : cases) {
    const std::string document =
        BuildRegInfo(UserDetails{"", name, "", "", ""}, Switches(u"0", u"1", u"0", u"0", u"0"));
    EXPECT_EQ(document, head + shown + "\"/>" + kTail) << testing::HexBytes(name);
  }
}

// The details are filled in but default settings leave each switch off, so no item appears. The
// size is 39 bytes of XML declaration, 9 of opening tag and 10 of closing tag.
TEST(RegInfoDocument, EmptyDocumentIs58Bytes) {
  EXPECT_EQ(BuildRegInfo(kDetails, policy::PolicySettings{}).size(), 58u);
}

// The title 组织机构 is spelled as its twelve UTF-8 bytes, three for each character. The other tests
// compare against literals that depend on how the compiler reads the source file; this one does
// not.
TEST(RegInfoDocument, TitlesAreUtf8Words) {
  const std::string document = BuildRegInfo({}, Switches(u"1", u"0", u"0", u"0", u"0"));
  EXPECT_NE(document.find("title=\"\xE7\xBB\x84\xE7\xBB\x87\xE6\x9C\xBA\xE6\x9E\x84\""), std::string::npos);
}

TEST(RegInfoHandOver, PassesCountedTerminatedBytesLogsAndAnswersTheResult) {
  // The 7 shows that the library's result comes back as it is and is not reduced to 0 or 1. The
  // doubles are created anew in each pass, so the counts of one document and one log line hold for
  // a single hand-over.
  for (const int32_t accept : {1, 0, 7}) {
    testing::FakePlatform platform;
    testing::CaptureBus bus;
    testing::FakeRegistration fake;
    fake.accept = accept;
    const auto send =
        reinterpret_cast<SendReRegInfoFn>(testing::FakeRegistration::Table().exports[kSendReRegInfoExport]);
    const std::string document = BuildRegInfo(kDetails, Switches(u"0", u"1", u"0", u"0", u"0"));

    EXPECT_EQ(DeliverRegInfo(platform, bus, document, send), accept);
    ASSERT_EQ(fake.documents.size(), 1u);
    EXPECT_EQ(fake.documents[0], document);
    EXPECT_TRUE(fake.documentsTerminated[0]);
    const auto lines = bus.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The document is passed on as UTF-8 bytes but logged as UTF-16 text, after the catalogue
    // line's lead. The line is the same for a result of 0 as for the others.
    EXPECT_EQ(lines[0].text, Lead(catalogue::kRegInfoSent) +
                                 u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?><RegInfo>"
                                 u"<Item title=\"姓名\" key=\"holderName\" value=\"张三\"/></RegInfo>");
    EXPECT_EQ(lines[0].level, kDetailLevel);
    EXPECT_EQ(lines[0].file, ".\\reregist\\reg_info.cpp");
  }
}

}  // namespace
}  // namespace orvel::reregist
