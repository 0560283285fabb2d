// orvel-sha256's two parts: the digest through the system's provider, and the entry of exactly one name
// in a SHA256SUMS list.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tools/sha256/sha256_digest.h"
#include "tools/sha256/sums_entry.h"

namespace orvel::sha256 {
namespace {

// Reference digests: FIPS 180-2's "abc", and one input longer than the pieces handed to the provider.
TEST(Sha256Digest, GivesTheReferenceDigests) {
  // The last length, 1048577, is 2^20 + 1, so pieces of any smaller power of two above 1 leave a
  // final piece of a single byte.
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1048577, 'a'), "4a3f0c0c213adea174f9a3d4c13177315b588bdb2e9c1012d3d0bf0453ca0f6a"},
  };
  // A digest that could not be made reads as "none", which equals no expected value, so a failure
  // of the provider fails the case.
  for (const auto& c : cases)
    EXPECT_EQ(HexDigest(c.input).value_or("none"), c.digest) << c.input.size() << " bytes";
}

TEST(Sha256Sums, FindsExactlyTheNamedFile) {
  // Both are well-formed digests but differ, so the result shows which line was taken: in the
  // first row a match on the mere beginning of the name would give `a` instead of `b`.
  const std::string a(64, 'a');
  const std::string b(64, 'b');
  // Valid digits in the other case; the row that uses it expects 64 times 'c', so the answer comes
  // back in lower case.
  const std::string upper(64, 'C');
  const struct {
    const char* what;
    std::string sums;
    const char* name;
    // Empty for a missing name, a malformed line and two contradicting digests alike; a repeated
    // identical line still gives its digest.
    std::optional<std::string> expected;
  } cases[] = {
      {"a longer name first", a + "  orvel.dll.debug\n" + b + "  orvel.dll\n", "orvel.dll", b},
      {"the longer name itself", a + "  orvel.dll.debug\n" + b + "  orvel.dll\n", "orvel.dll.debug", a},
      {"a name in a folder is another name", a + "  tools/orvel.dll\n", "orvel.dll", std::nullopt},
      {"CR LF line ends", a + "  LICENSE\r\n" + b + "  orvel.dll\r\n", "orvel.dll", b},
      {"binary mode", b + " *orvel.dll\n", "orvel.dll", b},
      {"upper-case digits", upper + "  orvel.dll\n", "orvel.dll", std::string(64, 'c')},
      {"the same line twice", b + "  orvel.dll\n" + b + "  orvel.dll\n", "orvel.dll", b},
      {"two digests for one name", a + "  orvel.dll\n" + b + "  orvel.dll\n", "orvel.dll", std::nullopt},
      {"no such name", a + "  LICENSE\n", "orvel.dll", std::nullopt},
      {"a digest too short", std::string(63, 'a') + "  orvel.dll\n", "orvel.dll", std::nullopt},
      {"not hexadecimal", std::string(64, 'g') + "  orvel.dll\n", "orvel.dll", std::nullopt},
      {"one blank only", a + " orvel.dll\n", "orvel.dll", std::nullopt},
      {"a blank after the name", a + "  orvel.dll \n", "orvel.dll", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ListedDigest(c.sums, c.name), c.expected) << c.what;
}

}  // namespace
}  // namespace orvel::sha256
