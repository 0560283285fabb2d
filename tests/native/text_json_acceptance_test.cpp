// The acceptance rule in front of every parse, and the parse it guards.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "text/json_document.h"

namespace orvel::text {
namespace {

// All the bytes of a literal, NULs included.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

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

TEST(JsonParse, NestingIsCountedPerValueAsJsonCppsReaderCountedIt) {
  const auto nested = [](size_t depth, const std::string& inner) {
    return std::string(depth, '[') + inner + std::string(depth, ']');
  };
  JsonValue root;
  EXPECT_TRUE(ParseJsonDocument(nested(999, "1"), root)) << "a number inside 999 arrays";
  EXPECT_FALSE(ParseJsonDocument(nested(1000, "1"), root)) << "a number inside 1000 arrays";
  EXPECT_TRUE(ParseJsonDocument(nested(1000, ""), root)) << "an empty array inside 999";
  EXPECT_FALSE(ParseJsonDocument(nested(1001, ""), root));
  EXPECT_TRUE(ParseJsonDocument(std::string(999, '[') + "{}" + std::string(999, ']'), root));
}

TEST(JsonParse, BytesJsonCppsReaderTookAsTheyAre) {
  const std::string accepted[] = {
      Bytes("{\"a\":\"\0\x1F\n\"}"),                                  // controls and NUL in a string
      Bytes("{\"a\"://c\0\r1}"),                                      // NUL in a line comment; CR ends it
      Bytes("{\"a\":/*\0*/1}"),                                       // NUL in a block comment
      Bytes("{\"a\":1}\0}"),                                          // a NUL after the first value
      "{\"a\":\"\xFF\xC0\"}",                                         // bytes that are not UTF-8
      "{\"a\":[1,2] /* after */ , \"b\" : // line\n 3 /* last */ }",  // comments between tokens
  };
  for (const std::string& text : accepted) {
    JsonValue root;
    EXPECT_TRUE(ParseJsonDocument(text, root)) << text;
  }
  const std::string refused[] = {
      Bytes("{\"a\":1\0}"),    // a NUL where a comma or brace belongs
      Bytes("{\"a\\\0\":1}"),  // an escape of NUL
      "{\"a\":\"\\x\"}",       // an unknown escape
      "{\"a\":\"\\uD800\"}",   // a high surrogate without its low one
      "{\"a\":1 /* open }",
      "{\"a\":1e400}",  // beyond the largest double
  };
  for (const std::string& text : refused) {
    JsonValue root;
    EXPECT_FALSE(ParseJsonDocument(text, root)) << text;
  }
}

// Texts no server's serializer writes, on which this reader and JsonCpp's differ: what this one does.
TEST(JsonParse, TextsNoServerWritesReadAsChosen) {
  const std::pair<const char*, bool> cases[] = {
      {"[01]", false},  // JsonCpp's reader: 1
      {"[1.]", false},
      {"[-]", false},
      {"[-.5]", false},
      {"[0e400]", false},                   // JsonCpp's reader: 0.0
      {"{\"a\":1 /**/ 5 \"b\":2}", false},  // JsonCpp's reader takes any token after a comment for the comma
      {"{\"\":1,}", false},                 // ... and a trailing comma after an empty name
      {"[\"\\uD800\\u0041\"]", false},      // ... and makes U+10041 of it
      {"[/**/]", true},                     // JsonCpp's reader fails a comment inside an empty array
      {"{\"a\"/**/:1}", true},              // ... and one between a name and its colon
  };
  for (const auto& [text, parsed] : cases) {
    JsonValue root;
    EXPECT_EQ(ParseJsonDocument(text, root), parsed) << text;
  }
}

TEST(JsonParse, ATextBeyondTheLimitIsRefusedBeforeTheParser) {
  std::string text = "{\"a\":\"";
  text.resize(kJsonTextLimit - 2, 'x');
  text += "\"}";
  JsonValue root;
  EXPECT_TRUE(ParseJsonDocument(text, root));
  text.insert(text.size() - 2, "x");
  EXPECT_FALSE(ParseJsonDocument(text, root));
}

}  // namespace
}  // namespace orvel::text
