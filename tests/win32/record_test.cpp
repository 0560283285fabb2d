// The record file through Windows' own profile functions. The record lies in the "vesk" folder beside this
// test program, which the build lays out like an agent installation; the same program also runs from a
// folder without "vesk". Wine caches profile files inside a process, so each test prepares its record
// through the profile functions rather than by touching the file.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "reregist/record_file.h"
#include "tests/native/support/capture_bus.h"
#include "tests/native/support/catalogue_text.h"
#include "tests/win32/support/under_wine.h"

namespace orvel::reregist {
namespace {

using testing::Lead;
namespace catalogue = log_lines;

// A null module handle means the running executable. The last backslash goes too, so "C:\t\a.exe"
// gives "C:\t" and callers add their own separator.
std::u16string ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string full(reinterpret_cast<const char16_t*>(path), length);
  return full.substr(0, full.rfind(u'\\'));
}

// On Windows wchar_t and char16_t are both 16 bits wide. The pointer leads into `text`: for a
// temporary argument it is valid only until the end of the full expression, so it must not be
// stored.
const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// The record's bytes as they lie on disk.
std::string FileBytes(const std::u16string& path) {
  // Binary mode keeps each CR LF as it is, which the checks for "\r\n" need. A file that cannot be
  // opened reads as empty.
  std::ifstream file(Wide(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Converts to the system code page in two calls, the first only to measure. The length -1 makes
// the size include the final NUL, so "E1" measures 3 and is cut to 2 at the end. Text with a NUL
// inside stops there.
std::string SystemText(const std::u16string& text) {
  const int size = WideCharToMultiByte(CP_ACP, 0, Wide(text), -1, nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_ACP, 0, Wide(text), -1, out.data(), size, nullptr, nullptr);
  out.resize(size - 1);
  return out;
}

// Gives each test an empty record and a bus of its own. The file on disk is the same one for all
// of them, so tests of this fixture must not run at the same time in one folder.
class RecordOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // Checked before anything else, since without the folder each write would fail and the tests
    // would report misleading causes.
    ASSERT_NE(GetFileAttributesW(Wide(ProgramFolder() + u"\\vesk")), INVALID_FILE_ATTRIBUTES)
        << "the build lays out a vesk folder beside the program";
    record.Clear();
  }

  // Declared before `record`, whose initializer takes it: members are built in this order and
  // destroyed in reverse, so the bus outlives its user.
  testing::CaptureBus bus;
  RecordFile record{platform::SystemPlatform(), bus};
};

TEST_F(RecordOnDisk, LiesInTheVeskFolderBesideTheExecutable) {
  EXPECT_EQ(record.Locate(), ProgramFolder() + u"\\vesk\\orvel.ini");
}

TEST_F(RecordOnDisk, KeysRoundTripAsSystemTextWithoutByteOrderMark) {
  record.WriteValue(u"crc", u"9F3A-01");
  record.WriteValue(u"usercode", u"E1001");
  record.WriteValue(u"name", u"alice");
  record.WriteValue(u"time", u"2024-03-07 09:05:41");
  // The second write to this key must replace E1001 rather than add a line; the byte checks below
  // look for both.
  record.WriteValue(u"usercode", u"E2002");
  EXPECT_EQ(record.ReadValue(u"crc"), u"9F3A-01");
  EXPECT_EQ(record.ReadValue(u"usercode"), u"E2002");
  EXPECT_EQ(record.ReadValue(u"name"), u"alice");
  EXPECT_EQ(record.ReadValue(u"time"), u"2024-03-07 09:05:41");
  // A key that was never written reads as empty, not as an error.
  EXPECT_EQ(record.ReadValue(u"workid"), u"");

  const std::string bytes = FileBytes(record.Locate());
  // Searching backwards from position 0 can match only at the very start, so this and the next
  // line test for a UTF-8 or UTF-16 mark as a prefix.
  EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), std::string::npos);
  EXPECT_EQ(bytes.rfind("\xFF\xFE", 0), std::string::npos);
  EXPECT_NE(bytes.find("[SYSTEM]"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("usercode=E2002"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("E1001"), std::string::npos) << "replaced in place: " << bytes;
}

TEST_F(RecordOnDisk, TextOfTheSystemCodePageRoundTrips) {
  // Chinese under code page 936, Western European under 1252: whatever the code page holds.
  const std::u16string name = GetACP() == 936 ? u"张三-研发部" : u"Zoë Ångström";
  record.WriteValue(u"name", name);
  EXPECT_EQ(record.ReadValue(u"name"), name);
  // A round trip alone would also succeed in another encoding, so the bytes on disk are compared
  // with the system's own conversion.
  EXPECT_NE(FileBytes(record.Locate()).find("name=" + SystemText(name)), std::string::npos)
      << "stored in code page " << GetACP();
}

TEST_F(RecordOnDisk, ValuesReadBackExactlyAsWrittenThroughTheProfileFunctions) {
  // The profile functions drop blanks around a value and one pair of matching quotes, so a plainly
  // stored "Q7" in quotes would come back without them. The list covers blanks, paired, single and
  // mixed quotes, and characters with a meaning in the file. \x1A stands in a literal of its own
  // because a hex escape would otherwise take in the E1 after it.
  std::vector<std::u16string> values = {u"E20417",
                                        u" E20417 ",
                                        u"E1 ",
                                        u"\tE1",
                                        u" ",
                                        u"  ",
                                        u"\"Q7\"",
                                        u"'Q7'",
                                        u"\"Q7",
                                        u"Q7'",
                                        u"'Q7\"",
                                        u"\"",
                                        u"'",
                                        u"\"\"",
                                        u"a\"b'c",
                                        u"\" a \"",
                                        u"\x1A"
                                        u"E1",
                                        u"=x",
                                        u";x",
                                        u"[x]",
                                        u"a=b;c"};
  if (GetACP() == 936)
    values.push_back(u"张三\u3000");  // an ideographic space, which code page 936 holds
  for (const std::u16string& value : values) {
    record.WriteValue(u"usercode", value);
    EXPECT_EQ(record.ReadValue(u"usercode"), value) << SystemText(value);
  }
  // Shows the stored form: the value gets quotes around it, which the profile read removes instead
  // of the blanks. The line break in the search proves that nothing follows the closing quote.
  record.WriteValue(u"usercode", u" E20417 ");
  EXPECT_NE(FileBytes(record.Locate()).find("usercode=\" E20417 \"\r\n"), std::string::npos);
}

TEST_F(RecordOnDisk, PlainValuesOfEarlierRecordsReadAsBefore) {
  {
    // Writes the values without quotes, past RecordFile. The block closes the stream, so the bytes
    // are in the file before the first read.
    std::ofstream file(Wide(record.Locate()), std::ios::binary | std::ios::trunc);
    file << "[SYSTEM]\r\ncrc=5F3A9C21\r\nusercode=E20417\r\nname=alice\r\ntime=2024-03-07 09:05:41\r\n";
  }
  EXPECT_EQ(record.ReadValue(u"crc"), u"5F3A9C21");
  EXPECT_EQ(record.ReadValue(u"usercode"), u"E20417");
  EXPECT_EQ(record.ReadValue(u"name"), u"alice");
  EXPECT_EQ(record.ReadValue(u"time"), u"2024-03-07 09:05:41");
}

// A record saved as UTF-8 with a byte-order mark, as older Notepad saves it. Wine's profile functions
// read UTF-8 after its mark (PROFILE_DetectTextEncoding in Wine's dlls/kernel32/profile.c); Windows' know
// only UTF-16 and the ANSI code page (Microsoft's WritePrivateProfileStringW page: "If the file was created
// using Unicode characters, the function writes Unicode characters to the file. Otherwise, the function
// writes ANSI characters."), so there the mark's three bytes open the first line, which is then no section
// header, and the keys under it belong to no section.
TEST_F(RecordOnDisk, AUtf8RecordWithAByteOrderMarkIsReadOnlyByWine) {
  const char kUtf8WithMark[] =
      "\xEF\xBB\xBF[SYSTEM]\r\ncrc=A1\r\nusercode=E1001\r\ntime=2024-03-07 09:05:41\r\n";
  {
    std::ofstream file(Wide(record.Locate()), std::ios::binary | std::ios::trunc);
    file << kUtf8WithMark;
  }
  const bool wine = testing::RunsUnderWine();
  const RecordedIdentity read = record.ReadIdentity(RegistMode::kEmployeeNumber);
  EXPECT_EQ(read.identity, wine ? u"E1001" : u"");
  EXPECT_EQ(read.time, wine ? u"2024-03-07 09:05:41" : u"");
  EXPECT_EQ(record.ReadValue(u"crc"), wine ? u"A1" : u"");

  // Either way the next registration leaves a record that reads back: on Windows a section of its own
  // after the unreadable lines, so such a record costs one registration there.
  ASSERT_TRUE(record.MarkRegistered(RegistMode::kEmployeeNumber, u"E2002", u"B2"));
  EXPECT_EQ(record.ReadValue(u"usercode"), u"E2002");
  EXPECT_EQ(record.ReadValue(u"crc"), u"B2");

  // A record in the system code page again, read afresh, so that Wine does not keep UTF-8 for the next
  // tests' writes.
  {
    std::ofstream file(Wide(record.Locate()), std::ios::binary | std::ios::trunc);
    file << "[SYSTEM]\r\nusercode=E3003\r\n";
  }
  EXPECT_EQ(record.ReadValue(u"usercode"), u"E3003");
  ASSERT_TRUE(record.Clear());
  EXPECT_EQ(FileBytes(record.Locate()).rfind("\xEF\xBB\xBF", 0), std::string::npos);
}

TEST_F(RecordOnDisk, ValuesWithALineBreakOrANulLeaveTheFileAsItWas) {
  record.WriteValue(u"crc", u"A1");
  record.WriteValue(u"usercode", u"E0999");
  const std::string before = FileBytes(record.Locate());
  // Stored as it stands, the first value would add a `time` line and a section [X] of its own. The
  // last one is given its length, 5, because a bare literal would end at the NUL.
  const std::u16string values[] = {u"E1\r\ntime=2099-01-01 00:00:00\r\n[X]\r\ny=1", u"E1\rtime=2099",
                                   u"E1\n[X]", std::u16string(u"E1\0E2", 5)};
  for (const std::u16string& value : values) {
    record.WriteValue(u"usercode", value);
    // `usercode` has a value and `time` has none, so a refused write must neither change an old
    // key nor create a new one.
    record.WriteValue(u"time", value);
    EXPECT_EQ(FileBytes(record.Locate()), before) << SystemText(value);
  }
  EXPECT_EQ(record.ReadValue(u"usercode"), u"E0999");
  EXPECT_EQ(record.ReadValue(u"time"), u"");
  wchar_t sections[256] = {};
  // The names come back each ended by a NUL, and the length leaves out only the extra one that
  // closes the list: "SYSTEM" and its NUL make 7. A second section would make it longer.
  const DWORD length = GetPrivateProfileSectionNamesW(sections, 256, Wide(record.Locate()));
  EXPECT_EQ(std::wstring(sections, length), std::wstring(L"SYSTEM", 7)) << "one section";
}

TEST_F(RecordOnDisk, ReadsAtMost1023Characters) {
  // 1026 characters are written; the read drops the last three, "cut".
  record.WriteValue(u"name", std::u16string(1023, u'n') + u"cut");
  EXPECT_EQ(record.ReadValue(u"name"), std::u16string(1023, u'n'));
}

TEST_F(RecordOnDisk, ClearingRemovesTheSection) {
  record.WriteValue(u"crc", u"A1");
  record.WriteValue(u"name", u"alice");
  record.Clear();
  EXPECT_EQ(record.ReadValue(u"crc"), u"");
  EXPECT_EQ(record.ReadValue(u"name"), u"");
  // The heading must go too, not just the keys under it.
  EXPECT_EQ(FileBytes(record.Locate()).find("[SYSTEM]"), std::string::npos);
}

TEST_F(RecordOnDisk, PolicyCheckKeepsTheNewChecksumAlone) {
  record.CheckPolicyCrc(u"A1");
  record.WriteValue(u"name", u"alice");
  record.WriteValue(u"time", u"2024-03-07 09:05:41");
  // B2 differs from the stored A1, so the whole record is cleared before B2 is stored. The bus
  // then holds exactly two lines: successful writes add none.
  record.CheckPolicyCrc(u"B2");
  EXPECT_EQ(bus.Texts(), (std::vector<std::u16string>{catalogue::kFirstPolicy.format(),
                                                      catalogue::kPolicyChanged.format()}));
  EXPECT_EQ(record.ReadValue(u"crc"), u"B2");
  EXPECT_EQ(record.ReadValue(u"name"), u"");
  EXPECT_EQ(record.ReadValue(u"time"), u"");
}

TEST_F(RecordOnDisk, AgeCheckClearsAnExpiredRecord) {
  record.WriteValue(u"crc", u"A1");
  record.CheckRecordAge(u"2024-03-07 10:11:12", u"2");
  EXPECT_EQ(record.ReadValue(u"crc"), u"");
  // The check above removed the value, so it is written again. Both checks pass the same limit,
  // and only the record's time decides.
  record.WriteValue(u"crc", u"A1");
  record.CheckRecordAge(record.FormatRecordTime(), u"2");
  EXPECT_EQ(record.ReadValue(u"crc"), u"A1") << "a record made now is kept";
}

// Windows may answer a file below a missing folder as a missing file (2) or, as Wine does, a missing path
// (3): either is a missing value to the platform, never a failed read.
TEST(RecordWithoutVesk, AReadIsAMissingValueNotAFailure) {
  const std::u16string vesk = ProgramFolder() + u"\\vesk";
  ASSERT_EQ(GetFileAttributesW(Wide(vesk)), INVALID_FILE_ATTRIBUTES) << "this layout has no vesk folder";
  for (const char16_t* key : {u"crc", u"usercode", u"time"}) {
    const platform::Result<std::u16string> read =
        platform::SystemPlatform().ReadProfileString(vesk + u"\\orvel.ini", u"SYSTEM", key, 1024);
    ASSERT_TRUE(read.ok()) << read.failure().function << " " << read.failure().code;
    EXPECT_EQ(*read, u"");
  }
}

// Uses no fixture because RecordOnDisk demands the folder that must be absent here.
TEST(RecordWithoutVesk, ReadsEmptyAndEachFailedWriteHasALine) {
  const std::u16string vesk = ProgramFolder() + u"\\vesk";
  ASSERT_EQ(GetFileAttributesW(Wide(vesk)), INVALID_FILE_ATTRIBUTES) << "this layout has no vesk folder";
  testing::CaptureBus bus;
  RecordFile record(platform::SystemPlatform(), bus);
  // Succeeds although the checksum cannot be stored: the failed write shows only in the log and in
  // the empty read below.
  EXPECT_TRUE(record.CheckPolicyCrc(u"A1"));
  EXPECT_FALSE(record.WriteValue(u"name", u"alice"));
  EXPECT_TRUE(record.Clear()) << "there is nothing to remove";
  // Writes the section in one call, so its failure gives one pair of lines, not a pair for each
  // key.
  EXPECT_FALSE(record.MarkRegistered(RegistMode::kDomainAccount, u"alice", u"A1"));
  EXPECT_EQ(record.ReadValue(u"crc"), u"");
  EXPECT_EQ(record.ReadValue(u"name"), u"");
  const std::u16string writeFailed = Lead(catalogue::kRecordWriteFailed) + vesk + u"\\orvel.ini";
  // Each with its cause: the folder on the way is missing.
  const std::u16string number = u" 3 " + platform::SystemPlatform().ErrorMessage(ERROR_PATH_NOT_FOUND);
  // The 3 in `number` is ERROR_PATH_NOT_FOUND. The message is asked of the platform, so the
  // expected text fits whichever language the system uses.
  const std::u16string noFolder = Lead(catalogue::kFailureCause) + u"WritePrivateProfileStringW" + number;
  const std::u16string noFolderForSection =
      Lead(catalogue::kFailureCause) + u"WritePrivateProfileSectionW" + number;
  // In call order: the policy check gives its own line and a failure pair, WriteValue a pair,
  // Clear nothing and MarkRegistered a pair, seven in all.
  EXPECT_EQ(bus.Texts(),
            (std::vector<std::u16string>{catalogue::kFirstPolicy.format(), writeFailed, noFolder, writeFailed,
                                         noFolder, writeFailed, noFolderForSection}));
  EXPECT_EQ(GetFileAttributesW(Wide(vesk)), INVALID_FILE_ATTRIBUTES) << "the plug-in never creates it";
}

}  // namespace
}  // namespace orvel::reregist
