// Reading one UTF-8 sequence: the bounds of each form, and the two lengths of every kind of ill-formed
// bytes that the callers replace by their own rules.
#include <gtest/gtest.h>

#include "platform/utf8_sequence.h"
#include "tests/native/support/hex_bytes.h"

namespace orvel::platform {
namespace {

using testing::HexBytes;

struct SequenceCase {
  const char* what;
  std::string_view bytes;
  bool wellFormed;
  char32_t codePoint;
  size_t length;
  size_t spelledLength;
};

using namespace std::string_view_literals;

TEST(Utf8Sequence, ReadsEachFormToItsBoundsAndMeasuresWhatIsIllFormed) {
  constexpr char32_t kFFFD = kReplacementCharacter;
  const SequenceCase cases[] = {
      {"zero byte", "\0"sv, true, 0, 1, 1},
      {"last ASCII", "\x7F", true, 0x7F, 1, 1},
      {"smallest two-byte", "\xC2\x80", true, 0x80, 2, 2},
      {"largest two-byte", "\xDF\xBF", true, 0x7FF, 2, 2},
      {"smallest three-byte", "\xE0\xA0\x80", true, 0x800, 3, 3},
      {"just below the surrogates", "\xED\x9F\xBF", true, 0xD7FF, 3, 3},
      {"just above the surrogates", "\xEE\x80\x80", true, 0xE000, 3, 3},
      {"U+FFFF is well-formed", "\xEF\xBF\xBF", true, 0xFFFF, 3, 3},
      {"smallest four-byte", "\xF0\x90\x80\x80", true, 0x10000, 4, 4},
      {"largest character", "\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4, 4},
      {"only the first sequence is read", "\xE4\xB8\xAD\xE6\x96\x87", true, 0x4E2D, 3, 3},
      // Spelled in full, but a forbidden value: one byte to Unicode, the whole spelling to a caller that
      // counts characters.
      {"overlong three-byte", "\xE0\x80\x80", false, kFFFD, 1, 3},
      {"largest overlong three-byte", "\xE0\x9F\xBF", false, kFFFD, 1, 3},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", false, kFFFD, 1, 4},
      {"first surrogate", "\xED\xA0\x80", false, kFFFD, 1, 3},
      {"last surrogate", "\xED\xBF\xBF", false, kFFFD, 1, 3},
      {"just past U+10FFFF", "\xF4\x90\x80\x80", false, kFFFD, 1, 4},
      // Bytes that lead nothing.
      {"two-byte overlong lead", "\xC0\xAF", false, kFFFD, 1, 1},
      {"other overlong lead", "\xC1\xBF", false, kFFFD, 1, 1},
      {"lead past U+10FFFF", "\xF5\x80\x80\x80", false, kFFFD, 1, 1},
      {"continuation byte alone", "\x80", false, kFFFD, 1, 1},
      {"FF", "\xFF", false, kFFFD, 1, 1},
      // Cut short: the well-formed start is one subpart; a forbidden start is the lead alone.
      {"cut at the end", "\xE4\xB8", false, kFFFD, 2, 1},
      {"cut by ASCII",
       "\xE4\xB8"
       "A",
       false, kFFFD, 2, 1},
      {"four-byte cut after three", "\xF0\x9F\x98", false, kFFFD, 3, 1},
      {"lead alone before a new lead", "\xC3\xC3\xA9", false, kFFFD, 1, 1},
      {"cut surrogate", "\xED\xA0", false, kFFFD, 1, 1},
      {"cut overlong",
       "\xE0\x80"
       "A",
       false, kFFFD, 1, 1},
      {"cut past U+10FFFF", "\xF4\x90\x80", false, kFFFD, 1, 1},
  };
  for (const SequenceCase& c : cases) {
    const Utf8Sequence read = ReadUtf8Sequence(c.bytes, 0);
    const std::string shown = c.what + (" " + HexBytes(std::string(c.bytes)));
    EXPECT_EQ(read.wellFormed, c.wellFormed) << shown;
    EXPECT_EQ(read.codePoint, c.codePoint) << shown;
    EXPECT_EQ(read.length, c.length) << shown;
    EXPECT_EQ(read.spelledLength, c.spelledLength) << shown;
  }
}

TEST(Utf8Sequence, ReadsAtAnOffsetWithinTheGivenBytesOnly) {
  const std::string_view text = "a\xC3\xA9\xE4\xB8\xAD";
  EXPECT_EQ(ReadUtf8Sequence(text, 1).codePoint, U'\u00E9');
  EXPECT_EQ(ReadUtf8Sequence(text, 3).codePoint, U'\u4E2D');
  // A view that ends inside a sequence sees it cut, whatever lies past its end.
  const Utf8Sequence cut = ReadUtf8Sequence(text.substr(0, 5), 3);
  EXPECT_FALSE(cut.wellFormed);
  EXPECT_EQ(cut.length, 2u);
}

}  // namespace
}  // namespace orvel::platform
