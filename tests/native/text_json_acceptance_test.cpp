// The acceptance rule in front of every parse, and the parse it guards.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "text/json_document.h"

namespace orvel::text {
namespace {

std::vector<std::string> MemberNames(const JsonValue& object) {
  std::vector<std::string> names;
  for (const auto& member : object.members())
    names.push_back(member.first);
  return names;
}

struct AcceptanceCase {
  std::string text;
  bool accepted;
};

TEST(JsonAcceptance, AcceptsOnlyOneBracketedDocumentWithAtMostOneLineBreak) {
  const AcceptanceCase cases[] = {
      {"{}", true},
      {"[]", true},
      {"{}\n", true},
      {"[]\n", true},
      {"{}\r\n", true},
      {"[]\r\n", true},
      {"{\n}", true},
      {"{\"a\":1}", true},
      {"{ not json at all }", true},  // the reader judges the inside
      {"{]}", true},
      {"{} x}", true},
      {"{}\r", false},
      {"{}\n\n", false},
      {"{}\r\n\n", false},
      {"{}\r\r\n", false},
      {"{} ", false},
      {" {}", false},
      {"\xEF\xBB\xBF{}", false},  // a byte-order mark
      {"{", false},
      {"[", false},
      {"}", false},
      {"{\n", false},
      {"{\r\n", false},
      {"\n", false},
      {"", false},
      {"[}", false},
      {"{]", false},
      {"[1,2}", false},
      {"{\"a\":1]\n", false},
      {"\"text\"", false},
      {"12", false},
      {"true", false},
      {"false", false},
      {"null", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsJsonDocumentText(c.text), c.accepted) << "text \"" << c.text << "\"";
}

// The rule as one pattern: an object or an array from its first byte to its last, bare or followed by
// one LF or one CR LF. Every short text over the bytes that matter must get the same answer from the
// pattern as from the comparison of its ends. Inputs stay short: the engine recurses per byte.
TEST(JsonAcceptance, AgreesWithTheDefiningPatternsOnEveryShortText) {
  const std::regex patterns(R"((\{[\s\S]*\}|\[[\s\S]*\])(\n|\r\n)?)", std::regex::ECMAScript);
  const std::string alphabet = "{}[]\r\n x";
  std::vector<std::string> texts = {""};
  int checked = 0;
  for (size_t length = 0; length <= 5; ++length) {
    std::vector<std::string> longer;
    for (const std::string& text : texts) {
      EXPECT_EQ(IsJsonDocumentText(text), std::regex_match(text, patterns)) << "text \"" << text << "\"";
      ++checked;
      for (const char c : alphabet)
        longer.push_back(text + c);
    }
    texts = std::move(longer);
  }
  EXPECT_EQ(checked, 1 + 8 + 64 + 512 + 4096 + 32768);
}

TEST(JsonAcceptance, LooksOnlyAtTheEndsOfALargeText) {
  std::string large(4 << 20, '(');
  large.front() = '[';
  large.back() = ']';
  EXPECT_TRUE(IsJsonDocumentText(large));
  large += "\r\n";
  EXPECT_TRUE(IsJsonDocumentText(large));
  large.front() = '{';
  EXPECT_FALSE(IsJsonDocumentText(large));
}

TEST(JsonParse, ARejectedTextLeavesTheRootUntouched) {
  for (const std::string text : {"\"text\"", "12", "null", " {}", "{}\r", ""}) {
    JsonValue root;
    ASSERT_TRUE(ParseJsonDocument("[42]", root));
    EXPECT_FALSE(ParseJsonDocument(text, root)) << text;
    EXPECT_EQ(Text(Element(root, 0)), "42") << text;
  }
}

TEST(JsonParse, AnAcceptedTextIsJudgedByTheReader) {
  JsonValue root;
  EXPECT_FALSE(ParseJsonDocument("{ not json }", root));
  EXPECT_FALSE(ParseJsonDocument("{\"a\":}", root));
  EXPECT_FALSE(ParseJsonDocument("{]}", root));

  ASSERT_TRUE(ParseJsonDocument("{\"a\":\"b\"}\r\n", root));
  EXPECT_EQ(Text(Member(root, "a")), "b");
  ASSERT_TRUE(ParseJsonDocument("[1,2]", root));
  EXPECT_EQ(Size(root), 2u);
  ASSERT_TRUE(ParseJsonDocument("{\n}", root));
  EXPECT_TRUE(root.IsObject());
  EXPECT_EQ(Size(root), 0u);
}

TEST(JsonParse, TheFirstCompleteValueWinsAndTheRestIsIgnored) {
  JsonValue root;
  ASSERT_TRUE(ParseJsonDocument("{\"user\":{}} x}", root));
  EXPECT_TRUE(root.IsObject());
  EXPECT_EQ(MemberNames(root), std::vector<std::string>{"user"});
}

TEST(JsonParse, CommentsAreSkipped) {
  JsonValue root;
  ASSERT_TRUE(ParseJsonDocument("{ /* block */ \"a\": // line\n \"b\" }", root));
  EXPECT_EQ(Text(Member(root, "a")), "b");
  EXPECT_EQ(MemberNames(root).size(), 1u);
}

TEST(JsonParse, NestingBeyondTheReadersLimitFailsWithoutThrowing) {
  for (const size_t depth : {size_t{900}, size_t{5000}, size_t{200000}}) {
    const std::string text = std::string(depth, '[') + std::string(depth, ']');
    JsonValue root;
    bool parsed = true;
    EXPECT_NO_THROW(parsed = ParseJsonDocument(text, root));
    if (depth < 1000)
      EXPECT_TRUE(parsed) << depth;
    else
      EXPECT_FALSE(parsed) << depth;
  }
}

}  // namespace
}  // namespace orvel::text
