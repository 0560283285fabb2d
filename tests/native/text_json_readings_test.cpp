// Reading values out of a server's answer, for every kind a value can have.
#include <gtest/gtest.h>

#include "tests/native/support/hex_bytes.h"
#include "text/json_document.h"

namespace orvel::text {
namespace {

// All the bytes of a literal, NULs included.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  // N counts the literal's closing zero too: "a\0b" has N = 4 and gives 3 bytes, where the plain
  // constructor would stop after "a".
  return std::string(literal, N - 1);
}

using testing::HexBytes;

// Parses the same document anew for each test, with values of many kinds under "user", which Of
// looks up by name. user_ points into root_, so root_ must not be parsed again or changed while a
// test uses Of.
class JsonReadings : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so Of never follows a null user_.
    ASSERT_TRUE(ParseJsonDocument(R"({"user":{"name":"zhang","tel":13800000000,"neg":-5,"real":2.5,
        "tenth":0.1,"big":18446744073709551615,"yes":true,"no":false,"none":null,"list":[1,"two"],
        "empty":[],"obj":{"a":1,"b":2}}})",
                                  root_));
    user_ = &Member(root_, "user");
  }
  const JsonValue& Of(const char* name) { return Member(*user_, name); }

  JsonValue root_;
  const JsonValue* user_ = nullptr;
};

TEST_F(JsonReadings, MemberByName) {
  EXPECT_TRUE(user_->IsObject());
  EXPECT_TRUE(Of("name").IsString());
  EXPECT_EQ(Text(Of("name")), "zhang");
  EXPECT_TRUE(Of("absent").IsNull());
  EXPECT_TRUE(Of("Name").IsNull()) << "names are compared exactly";
  // A null value answers a member lookup with null, so lookups can be chained without a check at
  // each step.
  EXPECT_TRUE(Member(Of("none"), "x").IsNull());
  // Kinds without a member give null instead of JsonCpp's "requires objectValue".
  for (const char* kind : {"list", "empty", "name", "tel", "real", "yes"})
    EXPECT_TRUE(Member(Of(kind), "x").IsNull()) << kind;
}

TEST_F(JsonReadings, ElementByIndex) {
  EXPECT_EQ(Element(Of("list"), 0).kind(), JsonValue::Kind::kSigned);
  EXPECT_EQ(Text(Element(Of("list"), 0)), "1");
  EXPECT_TRUE(Element(Of("list"), 1).IsString());
  EXPECT_EQ(Text(Element(Of("list"), 1)), "two");
  // The list has elements 0 and 1, so index 2 is the first past its end and gives null, as an
  // empty list does at 0.
  EXPECT_TRUE(Element(Of("list"), 2).IsNull());
  EXPECT_TRUE(Element(Of("empty"), 0).IsNull());
  EXPECT_TRUE(Element(Of("none"), 0).IsNull());
  // An object is not read by position, even though "obj" has two members.
  for (const char* kind : {"obj", "name", "tel", "real", "yes"})
    EXPECT_TRUE(Element(Of(kind), 0).IsNull()) << kind;
}

TEST_F(JsonReadings, Size) {
  EXPECT_EQ(Size(Of("list")), 2u);
  EXPECT_EQ(Size(Of("empty")), 0u);
  EXPECT_EQ(Size(Of("obj")), 2u);
  // Counts the fixture's direct members from "name" to "obj"; adding one to the document changes
  // this number. The a and b inside "obj" do not count.
  EXPECT_EQ(Size(*user_), 12u);
  // Size is about elements and members only: "zhang" gives 0, not its 5 characters.
  for (const char* kind : {"none", "name", "tel", "real", "yes", "absent"})
    EXPECT_EQ(Size(Of(kind)), 0u) << kind;
}

TEST_F(JsonReadings, TextOfEveryKind) {
  // Reals are written with up to 17 significant digits, so 0.1 shows the nearest double while 2.5
  // stays short. "big" is 2^64 - 1, beyond the signed range, and must keep every digit. Lists and
  // objects give the same empty text as null, so Text cannot tell them apart.
  const std::pair<const char*, const char*> cases[] = {
      {"name", "zhang"}, {"none", ""},
      {"absent", ""},    {"yes", "true"},
      {"no", "false"},   {"tel", "13800000000"},
      {"neg", "-5"},     {"big", "18446744073709551615"},
      {"real", "2.5"},   {"tenth", "0.10000000000000001"},
      {"list", ""},      {"empty", ""},
      {"obj", ""},
  };
  for (const auto& [name, text] : cases)
    EXPECT_EQ(Text(Of(name)), text) << name;
}

TEST(JsonTextValues, EscapesReadAsUtf8AndOtherBytesUnchanged) {
  // Escapes become UTF-8 while raw bytes pass through, so one string can mix encodings. The pair
  // D83D DE00 joins to 0x10000 + 0xF400 + 0x200 = U+1F600, which takes four bytes.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"v":"\u4E2D"})", "\xE4\xB8\xAD"},
      {"{\"v\":\"\xD5\xC5\\u4E2D\"}", "\xD5\xC5\xE4\xB8\xAD"},  // GBK bytes around the escape stay
      {R"({"v":"\uD83D\uDE00"})", "\xF0\x9F\x98\x80"},
      {"{\"v\":\"\xFF\x80\x7F\"}", "\xFF\x80\x7F"},
      {R"({"v":"a\tb\/c"})", "a\tb/c"},
  };
  for (const auto& [document, bytes] : cases) {
    JsonValue root;
    ASSERT_TRUE(ParseJsonDocument(document, root)) << document;
    // Compared as hex so that a mismatch in bytes that are not valid text can still be read in the
    // failure message.
    EXPECT_EQ(HexBytes(Text(Member(root, "v"))), HexBytes(bytes)) << document;
  }
}

TEST(JsonTextValues, ARootArrayIsReadByIndex) {
  JsonValue root;
  ASSERT_TRUE(ParseJsonDocument("[{\"name\":\"li\"}]\n", root));
  // A name looked up on the array itself gives null; the element has to be taken first.
  EXPECT_TRUE(Member(root, "name").IsNull());
  EXPECT_EQ(Text(Member(Element(root, 0), "name")), "li");
}

// Texts of every value as JsonCpp's reader gave them, including what only a careless server writes: raw
// control bytes and NUL in strings, names given twice, numbers at the edges of their kinds.
TEST(JsonTextValues, ReadAsJsonCppsReaderReadThem) {
  // Integers outside the 64-bit kinds turn into doubles: 18446744073709551616 is 2^64, one past
  // the largest unsigned value. The integer -0 loses its sign, but -0.0 keeps it. 2e-324 is less
  // than half the smallest double above zero, about 4.9e-324, so it rounds to 0.0 instead of
  // failing the parse.
  const std::pair<std::string, std::string> cases[] = {
      {Bytes("{\"v\":\"a\0b\tc\x01\"}"), Bytes("a\0b\tc\x01")},
      {R"({"v":"\u0000"})", std::string(1, '\0')},
      {R"({"v":"\udc00"})", "\xED\xB0\x80"},  // a lone low surrogate as its three bytes
      {R"({"v":1,"v":"last"})", "last"},
      {R"({"v":{"a":1},"v":2})", "2"},
      {R"({"v":-0})", "0"},
      {R"({"v":-0.0})", "-0.0"},
      {R"({"v":0e300})", "0.0"},
      {R"({"v":1e5})", "100000.0"},
      {R"({"v":1E20})", "1e+20"},
      {R"({"v":2e-324})", "0.0"},
      {R"({"v":-1e-400})", "-0.0"},
      {R"({"v":4.9e-324})", "4.9406564584124654e-324"},
      {R"({"v":-9223372036854775808})", "-9223372036854775808"},
      {R"({"v":-9223372036854775809})", "-9.2233720368547758e+18"},
      {R"({"v":18446744073709551616})", "1.8446744073709552e+19"},
      {R"({"v":1.7976931348623157e308})", "1.7976931348623157e+308"},
  };
  for (const auto& [document, bytes] : cases) {
    JsonValue root;
    ASSERT_TRUE(ParseJsonDocument(document, root)) << HexBytes(document);
    EXPECT_EQ(HexBytes(Text(Member(root, "v"))), HexBytes(bytes)) << document;
  }
  JsonValue root;
  ASSERT_TRUE(ParseJsonDocument(R"({"a":1,"b":2,"a":3})", root));
  EXPECT_EQ(Size(root), 2u) << "a name given twice is one member";
}

}  // namespace
}  // namespace orvel::text
