// The profile interface's contract: what GetPrivateProfileStringW and its siblings make of missing files,
// folders, sections and keys, of a name that stands twice, of quotes, blanks and long values, and of a file
// that may not be written.
#include <gtest/gtest.h>

#include "tests/contracts/contract_text.h"
#include "tests/contracts/contract_world.h"

namespace orvel::contracts {
namespace {

// Runs the profile calls of a platform against files made for each check and compares the values,
// section names and failures that come back. CheckProfiles drives four groups: a table of single
// reads, missing paths, writes with removals, and a read-only file. The groups share no file,
// since each asks the world for new paths, and they use only non-fatal expectations, so one
// failing group doesn't stop the next. Later steps within a group do build on what earlier ones
// wrote.
constexpr uint32_t kCapacity = 256;

// One read of a freshly seeded file. `capacity` counts UTF-16 units with the terminator: 5 units
// of "abcdefghij" give "abcd", and 1 leaves room for no text at all. `what` labels the case in a
// failure's trace.
struct ReadCase {
  const char* what;
  std::vector<SeedSection> seed;
  std::u16string section;
  std::u16string key;
  uint32_t capacity;
  std::u16string expected;
};

// Longer than 65,535 units, so a length kept in 16 bits would show up as a shortened value. Its
// case reads with 70,001, one more for the terminator.
const std::u16string kLong(70000, u'x');

std::vector<ReadCase> ReadCases() {
  // Two sections whose names differ only in case, with another between them. `only` stands in the
  // second alone, so finding it would mean that the read had gone on past the first match or
  // merged the two.
  const std::vector<SeedSection> twice = {{u"Record", {{u"crc", u"first"}}},
                                          {u"other", {{u"k", u"v"}}},
                                          {u"RECORD", {{u"crc", u"second"}, {u"only", u"in the second"}}}};
  // The blank and quote cases together fix an order: outer blanks go first, then one matching pair
  // of quotes, and what was inside the pair stays. So ` "quoted" ` gives `quoted`, while `" in "`
  // keeps its inner blanks. Quotes that don't match are part of the value.
  return {
      {"missing section", {{u"a", {{u"k", u"v"}}}}, u"b", u"k", kCapacity, u""},
      {"missing key", {{u"a", {{u"k", u"v"}}}}, u"a", u"j", kCapacity, u""},
      {"section and key ignore case", {{u"Sys", {{u"Crc", u"v"}}}}, u"sYS", u"CRC", kCapacity, u"v"},
      {"a name twice: the first section", twice, u"record", u"crc", kCapacity, u"first"},
      {"a name twice: the second is not read", twice, u"record", u"only", kCapacity, u""},
      {"a key twice: the first", {{u"a", {{u"k", u"1"}, {u"K", u"2"}}}}, u"a", u"k", kCapacity, u"1"},
      {"blanks trimmed", {{u"a", {{u"k", u"  spaced value \t"}}}}, u"a", u"k", kCapacity, u"spaced value"},
      {"double quotes taken away", {{u"a", {{u"k", u" \"quoted\" "}}}}, u"a", u"k", kCapacity, u"quoted"},
      {"single quotes taken away", {{u"a", {{u"k", u"'single'"}}}}, u"a", u"k", kCapacity, u"single"},
      {"blanks inside quotes kept", {{u"a", {{u"k", u"\" in \""}}}}, u"a", u"k", kCapacity, u" in "},
      {"an unmatched quote kept", {{u"a", {{u"k", u"\"open"}}}}, u"a", u"k", kCapacity, u"\"open"},
      {"mixed quotes kept", {{u"a", {{u"k", u"\"mixed'"}}}}, u"a", u"k", kCapacity, u"\"mixed'"},
      {"empty quotes", {{u"a", {{u"k", u"\"\""}}}}, u"a", u"k", kCapacity, u""},
      {"empty value", {{u"a", {{u"k", u""}}}}, u"a", u"k", kCapacity, u""},
      {"cut to the capacity less one", {{u"a", {{u"k", u"abcdefghij"}}}}, u"a", u"k", 5, u"abcd"},
      {"capacity one: nothing", {{u"a", {{u"k", u"abc"}}}}, u"a", u"k", 1, u""},
      {"a value of 70,000 units whole", {{u"a", {{u"k", kLong}}}}, u"a", u"k", 70001, kLong},
  };
}

std::u16string Read(ContractWorld& world,
                    const std::u16string& file,
                    const std::u16string& section,
                    const std::u16string& key) {
  const platform::Result<std::u16string> value =
      world.Platform().ReadProfileString(file, section, key, kCapacity);
  EXPECT_EQ(Outcome(value), "ok") << "reading [" << std::string(section.begin(), section.end()) << "]";
  return value.value_or(u"<failed>");
}

void CheckReads(ContractWorld& world) {
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.what);
    // A new file for each case, so that no section of an earlier seed can answer this read.
    const std::u16string file = world.NewProfilePath();
    world.SeedProfile(file, c.seed);
    // Called directly and not through Read, which fixes the capacity at kCapacity.
    const platform::Result<std::u16string> value =
        world.Platform().ReadProfileString(file, c.section, c.key, c.capacity);
    EXPECT_EQ(Outcome(value), "ok");
    EXPECT_EQ(value.value_or(u"<failed>"), c.expected);
  }
}

// A missing file and a file below a missing folder read as empty, as a missing key does; writes below a
// missing folder fail with ERROR_PATH_NOT_FOUND.
void CheckMissingFileAndFolder(ContractWorld& world) {
  for (const std::u16string& file : {world.NewProfilePath(), world.PathBelowMissingFolder()}) {
    SCOPED_TRACE(std::string(file.begin(), file.end()));
    EXPECT_EQ(Read(world, file, u"a", u"k"), u"");
    const platform::Result<std::vector<std::u16string>> names = world.Platform().ProfileSectionNames(file);
    EXPECT_EQ(Outcome(names), "ok");
    // A failure becomes a list of one name, so it can't pass for the empty list expected here.
    EXPECT_TRUE(names.value_or({u"<failed>"}).empty());
  }
  platform::Platform& platform = world.Platform();
  const std::u16string below = world.PathBelowMissingFolder();
  // Only the missing folder makes a write fail; a missing file in an existing folder is created,
  // as CheckWritesAndNames shows.
  EXPECT_EQ(Outcome(platform.WriteProfileString(below, u"a", u"k", u"v")), "WritePrivateProfileStringW 3");
  EXPECT_EQ(Outcome(platform.WriteProfileSection(below, u"a", {{u"k", u"v"}})),
            "WritePrivateProfileSectionW 3");
}

// Writes create the file and the section; a section written whole holds exactly its new keys; a name that
// stands twice is written and removed in its first place only, and both places are listed.
void CheckWritesAndNames(ContractWorld& world) {
  platform::Platform& platform = world.Platform();
  {
    SCOPED_TRACE("write into a new file, then the section whole");
    const std::u16string file = world.NewProfilePath();
    EXPECT_EQ(Outcome(platform.WriteProfileString(file, u"a", u"old", u"1")), "ok");
    EXPECT_EQ(Outcome(platform.WriteProfileString(file, u"a", u"blanks", u"  two words  ")), "ok");
    EXPECT_EQ(Read(world, file, u"a", u"old"), u"1");
    EXPECT_EQ(Read(world, file, u"a", u"blanks"), u"two words");
    // Addressed as "A" although the file holds "a": the existing section is replaced, so `old`
    // reads as empty afterwards and the names listed below still show "a" in its first spelling.
    EXPECT_EQ(Outcome(platform.WriteProfileSection(file, u"A", {{u"k1", u"v1"}, {u"k2", u"v2"}})), "ok");
    EXPECT_EQ(Read(world, file, u"a", u"old"), u"");
    EXPECT_EQ(Read(world, file, u"a", u"k1"), u"v1");
    EXPECT_EQ(Read(world, file, u"a", u"k2"), u"v2");
    EXPECT_EQ(Outcome(platform.WriteProfileString(file, u"b", u"k", u"v")), "ok");
    // A failed call gives an empty list here, which can't equal the two names expected.
    EXPECT_EQ(platform.ProfileSectionNames(file).value_or({}), (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_EQ(Outcome(platform.RemoveProfileSection(file, u"B")), "ok");
    EXPECT_EQ(Read(world, file, u"b", u"k"), u"");
    // Removing a section that isn't there counts as success.
    EXPECT_EQ(Outcome(platform.RemoveProfileSection(file, u"none")), "ok");
  }
  {
    SCOPED_TRACE("a section name that stands twice");
    const std::u16string file = world.NewProfilePath();
    world.SeedProfile(
        file,
        {{u"Record", {{u"crc", u"first"}}}, {u"other", {{u"k", u"v"}}}, {u"RECORD", {{u"crc", u"second"}}}});
    // Names come in file order and as spelled, with the repeated one not folded into the first.
    EXPECT_EQ(platform.ProfileSectionNames(file).value_or({}),
              (std::vector<std::u16string>{u"Record", u"other", u"RECORD"}));
    EXPECT_EQ(Outcome(platform.WriteProfileString(file, u"record", u"crc", u"written")), "ok");
    EXPECT_EQ(Read(world, file, u"record", u"crc"), u"written");
    EXPECT_EQ(Outcome(platform.RemoveProfileSection(file, u"record")), "ok");
    // Still "second", which shows that neither the write nor the removal above reached the second
    // place.
    EXPECT_EQ(Read(world, file, u"record", u"crc"), u"second")
        << "the second place is read once the first is gone";
    EXPECT_EQ(platform.ProfileSectionNames(file).value_or({}),
              (std::vector<std::u16string>{u"other", u"RECORD"}));
  }
}

// A read-only file reads as before, and every write of it fails with ERROR_ACCESS_DENIED and changes
// nothing.
void CheckReadOnlyFile(ContractWorld& world) {
  const std::u16string file = world.NewProfilePath();
  world.SeedProfile(file, {{u"a", {{u"k", u"kept"}}}});
  // Without a file that refuses writes, the failures below could not occur, so the check ends here
  // with a note in the output and not as a failure.
  if (!world.MakeReadOnly(file)) {
    std::cout << "[ contract ] a read-only file: this model or account has none, not checked here\n";
    return;
  }
  platform::Platform& platform = world.Platform();
  EXPECT_EQ(Outcome(platform.WriteProfileString(file, u"a", u"k", u"changed")),
            "WritePrivateProfileStringW 5");
  EXPECT_EQ(Outcome(platform.WriteProfileSection(file, u"a", {{u"k", u"changed"}})),
            "WritePrivateProfileSectionW 5");
  // Removal is reported under WritePrivateProfileStringW, the function that deletes a whole
  // section when it is given no key.
  EXPECT_EQ(Outcome(platform.RemoveProfileSection(file, u"a")), "WritePrivateProfileStringW 5");
  // Read after all three refused calls, so a write or removal that took effect despite its error
  // would show here.
  EXPECT_EQ(Read(world, file, u"a", u"k"), u"kept");
}

}  // namespace

void CheckProfiles(ContractWorld& world) {
  CheckReads(world);
  CheckMissingFileAndFolder(world);
  CheckWritesAndNames(world);
  CheckReadOnlyFile(world);
}

}  // namespace orvel::contracts
