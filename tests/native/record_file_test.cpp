// The record file's location, its keys in section "SYSTEM" and the policy check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reregist/agent_directory.h"
#include "reregist/record_file.h"
#include "tests/native/support/agent_paths.h"
#include "tests/native/support/capture_bus.h"
#include "tests/native/support/catalogue_text.h"
#include "tests/native/support/fake_platform.h"

namespace orvel::reregist {
namespace {

using testing::Lead;
namespace catalogue = log_lines;

using testing::FakePlatform;

// Checks where the record lies, how values are quoted on the way into section "SYSTEM" and back,
// and what a policy check or a registration leaves there. Tests seed the fake platform's profile
// file directly, call a RecordFile method and compare the section, key order included, along with
// the complete list of log lines. Table tests make a platform, bus and record of their own for
// each case, which hide the fixture's members of the same names. The return values matter as much
// as the file, since they say whether a step may be relied on.
const std::u16string kRecordPath = testing::kAgentRecordPath;
constexpr const char16_t* kFirstPolicy = catalogue::kFirstPolicy.format();
constexpr const char16_t* kPolicyChanged = catalogue::kPolicyChanged.format();
const std::u16string kWriteFailed = Lead(catalogue::kRecordWriteFailed) + kRecordPath;
const std::u16string kClearFailed = Lead(catalogue::kRecordClearFailed) + kRecordPath;
// The causes after them: a write below the missing "vesk" folder, a removal refused.
const std::u16string kNoFolder = Lead(catalogue::kFailureCause) +
                                 u"WritePrivateProfileStringW 3 The system cannot find the path specified.";
// Kept apart from kNoFolder because a registration writes the whole section in one call while
// WriteValue sets a single key, and the cause line names the call that failed.
const std::u16string kSectionNoFolder =
    Lead(catalogue::kFailureCause) +
    u"WritePrivateProfileSectionW 3 The system cannot find the path specified.";

// The record's section as it stands, keys in order of writing.
FakePlatform::Section RecordSection(FakePlatform& platform) {
  // Finds the first section spelt exactly "SYSTEM"; a missing section and an empty one both come
  // back empty. Indexing adds an entry for the path if there is none, so a test that expects
  // `profiles` to be empty must not call this beforehand.
  for (const auto& [name, keys] : platform.profiles[kRecordPath]) {
    if (name == u"SYSTEM")
      return keys;
  }
  return {};
}

// Writes through the platform and not through RecordFile, so the values land without the quoting
// that WriteValue would add.
void StoreRecord(FakePlatform& platform, const FakePlatform::Section& keys) {
  for (const auto& [key, value] : keys)
    platform.WriteProfileString(kRecordPath, u"SYSTEM", key, value);
}

class RecordFileTest : public ::testing::Test {
 protected:
  FakePlatform::Section Section() { return RecordSection(platform); }
  void Store(const FakePlatform::Section& keys) { StoreRecord(platform, keys); }

  FakePlatform platform;
  testing::CaptureBus bus;
  // Declared last because it is built from the platform and the bus, and members are initialised
  // in order of declaration.
  RecordFile record{platform, bus};
};

// The cut alone is not enough: what remains has to begin at a drive letter with its root or at a
// server and share. "C:Agent\agent.exe" would leave "C:Agent", which depends on the current
// directory of drive C, so it gives empty text. Forward slashes do not count as separators.
TEST(AgentDirectory, IsTheExecutablesPathCutBeforeItsLastBackslash) {
  const struct {
    std::u16string executable;
    std::u16string directory;
  } cases[] = {
      {u"C:\\Agent\\agent.exe", u"C:\\Agent"},
      {u"C:\\Program Files\\Vesk Agent\\bin\\agent.exe", u"C:\\Program Files\\Vesk Agent\\bin"},
      {u"C:\\agent.exe", u"C:"},
      {u"\\\\server\\share\\agent.exe", u"\\\\server\\share"},
      {u"C:\\Agent\\", u"C:\\Agent"},
      {u"C:/Agent/agent.exe", u""},
      {u"agent.exe", u""},
      {u"", u""},
      // Folders that depend on the current directory or drive.
      {u"bin\\agent.exe", u""},
      {u"\\Agent\\agent.exe", u""},
      {u"C:Agent\\agent.exe", u""},
      {u"\\\\server\\agent.exe", u""},
      {u"1:\\Agent\\agent.exe", u""},
  };
  for (const auto& c : cases) {
    FakePlatform platform;
    platform.executablePath = c.executable;
    // The narrowing copy serves the failure message alone; the paths in the table are plain ASCII.
    EXPECT_EQ(AgentDirectory(platform), c.directory) << std::string(c.executable.begin(), c.executable.end());
  }
}

// Without an agent folder the location is empty, rather than a relative path that would depend on
// the current directory.
TEST_F(RecordFileTest, LiesInTheVeskFolderOfTheAgentDirectory) {
  EXPECT_EQ(record.Locate(), kRecordPath);
  platform.executablePath = u"D:\\Other\\host.exe";
  EXPECT_EQ(record.Locate(), u"D:\\Other\\vesk\\orvel.ini") << "worked out afresh on each call";
  for (const std::u16string executable : {u"agent.exe", u"", u"bin\\agent.exe", u"\\Agent\\agent.exe"}) {
    platform.executablePath = executable;
    EXPECT_EQ(record.Locate(), u"") << "no record beside an executable path that names no agent folder";
  }
}

TEST_F(RecordFileTest, ValuesGoToSectionSystemOfTheRecord) {
  record.WriteValue(u"usercode", u"E1001");
  record.WriteValue(u"time", u"2024-03-07 09:05:41");
  record.WriteValue(u"usercode", u"E2002");
  // Rewriting "usercode" changes it where it stands, so it still comes before "time" although it
  // was written last.
  EXPECT_EQ(Section(), (FakePlatform::Section{{u"usercode", u"E2002"}, {u"time", u"2024-03-07 09:05:41"}}));
  EXPECT_EQ(record.ReadValue(u"usercode"), u"E2002");
  EXPECT_EQ(record.ReadValue(u"name"), u"") << "a missing key reads empty";
}

// Profile reads drop blanks at the ends and strip one pair of matching marks around a value. The
// writer therefore adds a pair of quotation marks when the value starts or ends with a blank or a
// mark: "Q7" with its own marks is stored with two on each side, and reading strips the outer
// pair. Blanks and marks further inside need nothing.
TEST_F(RecordFileTest, ValuesReadBackExactlyAsWritten) {
  const struct {
    const char* what;
    std::u16string value;
    std::u16string stored;
  } cases[] = {
      {"plain", u"E20417", u"E20417"},
      {"empty", u"", u""},
      {"blanks inside", u"Ann Lee", u"Ann Lee"},
      {"blanks at both ends", u" E20417 ", u"\" E20417 \""},
      {"a blank at the start", u" E1", u"\" E1\""},
      {"a tab at the end", u"E1\t", u"\"E1\t\""},
      {"a blank alone", u" ", u"\" \""},
      {"quotation marks around", u"\"Q7\"", u"\"\"Q7\"\""},
      {"apostrophes around", u"'Q7'", u"\"'Q7'\""},
      {"a quotation mark at the start", u"\"Q7", u"\"\"Q7\""},
      {"an apostrophe at the end", u"Q7'", u"\"Q7'\""},
      {"different marks at the ends", u"'Q7\"", u"\"'Q7\"\""},
      {"marks inside", u"a\"b'c", u"a\"b'c"},
      {"a quotation mark alone", u"\"", u"\"\"\""},
      {"two quotation marks alone", u"\"\"", u"\"\"\"\""},
      {"a blank inside quotation marks", u"\" a \"", u"\"\" a \"\""},
      {"an ideographic space at the end", u"张三\u3000", u"\"张三\u3000\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    testing::CaptureBus bus;
    RecordFile record(platform, bus);
    EXPECT_TRUE(IsRecordable(c.value));
    record.WriteValue(u"usercode", c.value);
    // Looks at the raw text as well as the round trip, because needless quotes around a plain
    // value would read back correctly too.
    EXPECT_EQ(platform.ProfileValue(kRecordPath, u"SYSTEM", u"usercode"),
              std::optional<std::u16string>(c.stored));
    EXPECT_EQ(record.ReadValue(u"usercode"), c.value);
  }
}

// These values are stored without the writer's quoting, so blanks at the ends and one pair of
// surrounding marks are lost on reading. That is accepted for records that already hold such text.
TEST_F(RecordFileTest, PlainValuesOfEarlierRecordsReadAsWindowsReadsThem) {
  Store({{u"usercode", u"E1001"},
         {u"name", u" alice "},
         {u"crc", u"'5F3A'"},
         {u"time", u"2024-03-07 09:05:41"}});
  EXPECT_EQ(record.ReadValue(u"usercode"), u"E1001");
  EXPECT_EQ(record.ReadValue(u"name"), u"alice");
  EXPECT_EQ(record.ReadValue(u"crc"), u"5F3A");
  EXPECT_EQ(record.ReadValue(u"time"), u"2024-03-07 09:05:41");
}

// In an INI file a line break ends the value, so the rest of the first example would become a
// "time" key and a section [X]. A NUL would end the text early for functions that take C strings.
// Such values are refused whole rather than trimmed, and what was stored before stays.
TEST_F(RecordFileTest, ValuesWithALineBreakOrANulNeverReachTheFile) {
  const struct {
    const char* what;
    std::u16string value;
  } cases[] = {
      {"keys and a section of their own", u"E1\r\ntime=2099-01-01 00:00:00\r\n[X]\r\ny=1"},
      {"a carriage return", u"E1\rE2"},
      {"a line feed", u"E1\nE2"},
      {"a line break at the end", u"E1\r\n"},
      {"a line feed alone", u"\n"},
      {"a NUL inside", std::u16string(u"E1\0E2", 5)},
      {"a NUL alone", std::u16string(1, u'\0')},
  };
  // Holds "usercode" but no "time", so the two writes below try both replacing a key and adding
  // one.
  const FakePlatform::Section before = {{u"crc", u"A1"}, {u"usercode", u"E0999"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    testing::CaptureBus bus;
    RecordFile record(platform, bus);
    StoreRecord(platform, before);
    EXPECT_FALSE(IsRecordable(c.value));
    record.WriteValue(u"usercode", c.value);
    record.WriteValue(u"time", c.value);
    EXPECT_EQ(RecordSection(platform), before);
    EXPECT_EQ(platform.profiles[kRecordPath].size(), 1u) << "no section of its own";
  }
}

// A longer value is cut on reading, not refused: of 1023 letters followed by "bcd", the last three
// are lost. A value of exactly 1023 characters shows that the limit does not bite one too early.
TEST_F(RecordFileTest, ReadsAtMost1023Characters) {
  const std::u16string longValue = std::u16string(1023, u'a') + u"bcd";
  Store({{u"name", longValue}, {u"crc", std::u16string(1023, u'c')}});
  EXPECT_EQ(record.ReadValue(u"name"), std::u16string(1023, u'a'));
  EXPECT_EQ(record.ReadValue(u"crc"), std::u16string(1023, u'c')) << "1023 characters fit whole";
}

TEST_F(RecordFileTest, ClearRemovesTheSectionOnly) {
  Store({{u"crc", u"A"}, {u"name", u"alice"}, {u"time", u"2024-03-07 09:05:41"}});
  platform.WriteProfileString(kRecordPath, u"OTHER", u"kept", u"1");
  record.Clear();
  EXPECT_EQ(Section(), FakePlatform::Section{});
  EXPECT_EQ(record.ReadValue(u"name"), u"");
  EXPECT_EQ(platform.ProfileValue(kRecordPath, u"OTHER", u"kept"), u"1");
}

// The missing folder makes every write fail, and each failure leaves two lines: what failed and
// why. Clear succeeds silently, as the section is already absent.
TEST_F(RecordFileTest, AMissingVeskFolderReadsEmptyAndIgnoresWrites) {
  platform.missingDirectories.insert(u"C:\\Agent\\vesk");
  EXPECT_FALSE(record.WriteValue(u"crc", u"A"));
  EXPECT_TRUE(record.Clear()) << "there is nothing to remove";
  // True here although the checksum could not be stored, so the result must not be taken as proof
  // that the new checksum is in the file.
  EXPECT_TRUE(record.CheckPolicyCrc(u"A"));
  EXPECT_EQ(record.ReadValue(u"crc"), u"");
  EXPECT_TRUE(platform.profiles.empty());
  EXPECT_EQ(bus.Texts(),
            (std::vector<std::u16string>{kWriteFailed, kNoFolder, kFirstPolicy, kWriteFailed, kNoFolder}))
      << "a record that never holds anything, and says so and why";
}

// The fake answers a read as the Windows platform does: a file or a folder on its way that the system
// reports missing (ERROR_FILE_NOT_FOUND 2, ERROR_PATH_NOT_FOUND 3) reads as a missing value; any other
// error is a failure.
TEST_F(RecordFileTest, AReadBelowAMissingFileOrFolderIsNoFailure) {
  Store({{u"crc", u"A1"}});
  const struct {
    uint32_t code;
    bool fails;
  } cases[] = {{2, false}, {3, false}, {5, true}, {32, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    platform.failingCalls = {{"GetPrivateProfileStringW", c.code}};
    const platform::Result<std::u16string> read =
        platform.ReadProfileString(kRecordPath, u"SYSTEM", u"crc", kRecordValueCapacity);
    if (c.fails)
      EXPECT_EQ(read.failure(), (platform::Failure{"GetPrivateProfileStringW", c.code}));
    else
      EXPECT_EQ(read.value_or(u"failed"), u"");
  }
}

// An empty stored checksum means a first policy if no name or usercode is present; a time stamp
// alone does not count and is kept. An equal checksum changes nothing and logs nothing. Otherwise
// the section is cleared before the new checksum is written, which is why the identity and the
// time are gone afterwards.
TEST_F(RecordFileTest, PolicyCheckFollowsTheStoredChecksum) {
  // Element 0 is the account name and element 1 the time stamp; the cases pick them singly or
  // together.
  const FakePlatform::Section identity = {{u"name", u"alice"}, {u"time", u"2024-03-07 09:05:41"}};
  const struct {
    const char* what;
    FakePlatform::Section stored;
    std::u16string policyCrc;
    std::vector<std::u16string> lines;
    FakePlatform::Section after;
  } cases[] = {
      {"first policy", {}, u"A1", {kFirstPolicy}, {{u"crc", u"A1"}}},
      {"first policy keeps a time stamp alone",
       {identity[1]},
       u"A1",
       {kFirstPolicy},
       {{u"time", u"2024-03-07 09:05:41"}, {u"crc", u"A1"}}},
      // An identity that stands without a checksum was registered under a policy the record cannot name.
      {"identity without crc", identity, u"A1", {kPolicyChanged}, {{u"crc", u"A1"}}},
      {"identity beside an empty crc",
       {{u"crc", u""}, {u"usercode", u"E1"}},
       u"A1",
       {kPolicyChanged},
       {{u"crc", u"A1"}}},
      {"same policy",
       {{u"crc", u"A1"}, identity[0], identity[1]},
       u"A1",
       {},
       {{u"crc", u"A1"}, identity[0], identity[1]}},
      {"changed policy",
       {{u"crc", u"A1"}, identity[0], identity[1]},
       u"B2",
       {kPolicyChanged},
       {{u"crc", u"B2"}}},
      {"case counts", {{u"crc", u"abc"}, identity[0]}, u"ABC", {kPolicyChanged}, {{u"crc", u"ABC"}}},
      {"policy without checksum", {{u"crc", u"A1"}, identity[0]}, u"", {kPolicyChanged}, {{u"crc", u""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    testing::CaptureBus bus;
    RecordFile record(platform, bus);
    StoreRecord(platform, c.stored);
    record.CheckPolicyCrc(c.policyCrc);
    EXPECT_EQ(bus.Texts(), c.lines);
    EXPECT_EQ(RecordSection(platform), c.after);
  }
}

TEST_F(RecordFileTest, APolicyChangeClearsEverySectionOfTheRecord) {
  // Two [SYSTEM] sections, as a hand edit or an older tool leaves them: the profile functions read the
  // first only, and removing it brings the second to light.
  platform.profiles[kRecordPath] = {
      {u"SYSTEM", {{u"crc", u"A1"}, {u"usercode", u"E1"}, {u"time", u"2024-03-07 09:05:41"}}},
      {u"OTHER", {{u"kept", u"1"}}},
      {u"system", {{u"usercode", u"E2"}, {u"time", u"2024-03-08 10:00:00"}}},
      {u"SYSTEM", {{u"crc", u"B2"}}},
  };
  // Clearing has to repeat until no section of that name is left, whatever its case. If it stopped
  // after the first, usercode E2 from the second would become readable and stand beside checksum
  // B2 as if registered under it.
  EXPECT_TRUE(record.CheckPolicyCrc(u"B2"));
  EXPECT_EQ(bus.Texts(), std::vector<std::u16string>{kPolicyChanged});
  EXPECT_EQ(record.ReadValue(u"usercode"), u"") << "no earlier section's identity comes to light";
  EXPECT_EQ(record.ReadValue(u"time"), u"");
  // Compares the whole file: the unrelated section survives, and the new "SYSTEM" section is added
  // behind it.
  EXPECT_EQ(platform.profiles[kRecordPath],
            (FakePlatform::ProfileFile{{u"OTHER", {{u"kept", u"1"}}}, {u"SYSTEM", {{u"crc", u"B2"}}}}));
}

// A platform whose removal of a section fails (ERROR_ACCESS_DENIED), or answers success and leaves it.
class StubbornRecord final : public FakePlatform {
 public:
  // kLeavesIt answers success without removing anything. A clear that trusted the answer would
  // report success wrongly, and one that repeated until the section was gone would not end.
  enum class Removal { kWorks, kFails, kLeavesIt };
  Removal removal = Removal::kWorks;
  platform::Result<void> RemoveProfileSection(const std::u16string& file,
                                              const std::u16string& section) override {
    if (removal == Removal::kWorks)
      return FakePlatform::RemoveProfileSection(file, section);
    if (removal == Removal::kFails)
      return platform::Failure{"WritePrivateProfileStringW", 5};
    return {};
  }
};

// The new checksum may be stored only after a successful clear. If B2 were written while E1 was
// still there, the next check would find B2 equal to B2, log nothing and keep an identity that
// belongs to policy A1.
TEST_F(RecordFileTest, AFailedClearKeepsTheEarlierChecksumSoThatTheNextRunClearsAgain) {
  for (const StubbornRecord::Removal removal :
       {StubbornRecord::Removal::kFails, StubbornRecord::Removal::kLeavesIt}) {
    StubbornRecord platform;
    testing::CaptureBus bus;
    RecordFile record(platform, bus);
    StoreRecord(platform, {{u"crc", u"A1"}, {u"usercode", u"E1"}, {u"time", u"2024-03-07 09:05:41"}});
    // Set after the record is stored, and switched back further down to play a next run in which
    // the removal works.
    platform.removal = removal;
    EXPECT_FALSE(record.CheckPolicyCrc(u"B2"));
    // A refused removal is a failed call with its cause; a section left behind is none.
    std::vector<std::u16string> expected{kPolicyChanged, kClearFailed};
    if (removal == StubbornRecord::Removal::kFails)
      expected.push_back(Lead(catalogue::kFailureCause) + u"WritePrivateProfileStringW 5 Access is denied.");
    EXPECT_EQ(bus.Texts(), expected);
    EXPECT_EQ(record.ReadValue(u"crc"), u"A1") << "no new checksum over the earlier policy's identity";

    platform.removal = StubbornRecord::Removal::kWorks;
    EXPECT_TRUE(record.CheckPolicyCrc(u"B2")) << "the next run finds the change again";
    EXPECT_EQ(RecordSection(platform), (FakePlatform::Section{{u"crc", u"B2"}}));
  }
}

// Registering by employee number replaces crc, usercode and time but carries the account name
// over. One section write does it, so a failure cannot leave the new identity beside an old
// checksum or stamp.
TEST_F(RecordFileTest, AnIdentityIsRecordedInOneWriteBesideTheOtherModesIdentity) {
  platform.fixedNow = 1709802341;  // 2024-03-07 09:05:41 UTC
  // The name is seeded with quotation marks because it begins with a blank. When it is carried
  // over it has to be quoted again, or the next read would give "alice" without the blank.
  Store(
      {{u"crc", u"old"}, {u"name", u"\" alice\""}, {u"usercode", u"E0"}, {u"time", u"2020-01-01 00:00:00"}});
  const int callsBefore = platform.calls;
  ASSERT_TRUE(record.MarkRegistered(RegistMode::kEmployeeNumber, u"E1", u"A1"));
  // Taken from the record itself under the fixed clock, so the expected stamp does not depend on
  // the machine's time zone.
  const std::u16string stamp = record.FormatRecordTime();
  // The keys now stand in the order crc, usercode, name, time, whereas the stored record had the
  // name before the usercode: the section was replaced, not edited key by key.
  EXPECT_EQ(Section(),
            (FakePlatform::Section{
                {u"crc", u"A1"}, {u"usercode", u"E1"}, {u"name", u"\" alice\""}, {u"time", stamp}}));
  EXPECT_EQ(record.ReadValue(u"name"), u" alice");
  // What it read (the path, the other identity, the clock) aside, one call changed the file.
  EXPECT_LE(platform.calls - callsBefore, 8);

  // From here on writes fail, and the single pair of lines shows that the registration tried one
  // section write and no separate keys.
  platform.missingDirectories.insert(u"C:\\Agent\\vesk");
  EXPECT_FALSE(record.MarkRegistered(RegistMode::kDomainAccount, u"bob", u"A1"));
  EXPECT_EQ(bus.Texts(), (std::vector<std::u16string>{kWriteFailed, kSectionNoFolder}));
}

// The first call sees A1 change to an empty checksum and stores that. In the second call the
// stored and the given checksum are both empty, yet it counts as a first policy and not as
// unchanged, so the test for an empty stored checksum comes before the comparison.
TEST_F(RecordFileTest, AnEmptiedChecksumIsAFirstPolicyInTheNextCycle) {
  Store({{u"crc", u"A1"}});
  record.CheckPolicyCrc(u"");
  record.CheckPolicyCrc(u"");
  EXPECT_EQ(bus.Texts(), (std::vector<std::u16string>{kPolicyChanged, kFirstPolicy}));
}

TEST_F(RecordFileTest, PolicyCheckLinesAreDetailLinesOfTheRecordSource) {
  record.CheckPolicyCrc(u"A1");
  record.CheckPolicyCrc(u"B2");
  const std::vector<testing::LoggedLine> lines = bus.Lines();
  // Stops the test unless both calls logged exactly one line each in total; an empty list would
  // let the loop below pass without checking anything.
  ASSERT_EQ(lines.size(), 2u);
  for (const testing::LoggedLine& line : lines) {
    EXPECT_EQ(line.level, kDetailLevel);
    EXPECT_EQ(line.file, ".\\reregist\\record_file.cpp");
    EXPECT_GT(line.line, 0);
  }
}

}  // namespace
}  // namespace orvel::reregist
