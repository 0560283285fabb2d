// The exact one-line form of a request document.
#include <gtest/gtest.h>

#include "tests/native/support/hex_bytes.h"
#include "text/json_document.h"

namespace orvel::text {
namespace {

using testing::HexBytes;

TEST(JsonRequest, WritesMembersInByteOrderOnOneLine) {
  RequestMembers members;
  members["workId"] = "12345";
  members["step"] = "checkWorkId";
  // `workId` goes in first, yet "step" is written first, because 's' (0x73) sorts before 'w'
  // (0x77).
  const std::string written = WriteRequest(members);
  EXPECT_EQ(written, "{\"step\":\"checkWorkId\",\"workId\":\"12345\"}\n");
  // The newline counts too: 39 characters up to the closing brace plus one make 40.
  EXPECT_EQ(written.size(), 40u);

  EXPECT_EQ(WriteRequest({{"step", "checkAdAccount"}, {"adAccount", "zhang"}}),
            "{\"adAccount\":\"zhang\",\"step\":\"checkAdAccount\"}\n");
  EXPECT_EQ(WriteRequest({}), "{}\n");
}

TEST(JsonRequest, OrdersNamesByUnsignedBytes) {
  // As an unsigned byte 0xD5 sorts after 'z' (0x7A); compared as a signed char it would be
  // negative and land before "B".
  const RequestMembers members = {{"\xD5\xC5", "4"}, {"a", "2"}, {"B", "1"}, {"z", "3"}, {"", "0"}};
  EXPECT_EQ(HexBytes(WriteRequest(members)),
            HexBytes("{\"\":\"0\",\"B\":\"1\",\"a\":\"2\",\"z\":\"3\",\"\xD5\xC5\":\"4\"}\n"));
}

struct EscapeCase {
  std::string byte;
  std::string written;
};

TEST(JsonRequest, EscapesExactlyTheControlBytesQuoteAndBackslash) {
  // Control bytes without a short form become a backslash, 'u' and four uppercase hex digits. The
  // zero byte needs the length constructor, since a plain "\0" literal would give an empty string.
  const EscapeCase cases[] = {
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\b", "\\b"},
      {"\f", "\\f"},
      {"\n", "\\n"},
      {"\r", "\\r"},
      {"\t", "\\t"},
      {"\x01", "\\u0001"},
      {"\x1B", "\\u001B"},
      {"\x1F", "\\u001F"},
      {std::string(1, '\0'), "\\u0000"},
      {"/", "/"},
      {"\x7F", "\x7F"},
      {"\x80", "\x80"},
      {"\xD5\xC5", "\xD5\xC5"},
      {"\xFF", "\xFF"},
      {" ", " "},
      {"~", "~"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexBytes(WriteRequest({{"k", "a" + c.byte + "b"}})),
              HexBytes("{\"k\":\"a" + c.written + "b\"}\n"))
        << "byte " << HexBytes(c.byte);
    // Names go through the same escaping as values, so each byte is also tried as a whole name.
    EXPECT_EQ(HexBytes(WriteRequest({{c.byte, ""}})), HexBytes("{\"" + c.written + "\":\"\"}\n"))
        << "in a name, byte " << HexBytes(c.byte);
  }
}

TEST(JsonRequest, EveryByteReadsBackUnchanged) {
  std::string everyByte;
  for (int b = 0; b < 256; ++b)
    everyByte += static_cast<char>(b);
  // Bytes from 0x80 up do not form valid UTF-8 in this sequence, so writer and parser must both
  // pass them through unconverted.
  const std::string written = WriteRequest({{"step", "x"}, {"value", everyByte}});
  JsonValue root;
  ASSERT_TRUE(ParseJsonDocument(written, root)) << written;
  EXPECT_EQ(HexBytes(Text(Member(root, "value"))), HexBytes(everyByte));
  EXPECT_EQ(Text(Member(root, "step")), "x");
}

}  // namespace
}  // namespace orvel::text
