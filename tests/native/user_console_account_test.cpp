// The console user's account name, found by walking the process snapshot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reregist/user_identification.h"
#include "tests/native/support/fake_platform.h"

namespace orvel::reregist {
namespace {

using platform::AccountName;
using platform::ProcessEntry;
using testing::FakePlatform;

// Put into the output before a call, so that a failing walk that clears or overwrites it is
// noticed.
constexpr char kUntouched[] = "untouched";

struct Process {
  uint32_t id;
  std::u16string name;
  std::optional<uint32_t> session;   // empty: the session cannot be asked
  std::optional<AccountName> owner;  // empty: process or token cannot be opened
};

struct WalkCase {
  const char* what;
  std::vector<Process> processes;
  uint32_t consoleSession;
  bool found;
  std::string name;  // the output afterwards
};

const AccountName kAlice{u"alice", u"WINE-PC"};
const AccountName kBob{u"bob", u"WINE-PC"};

// Runs each walk on its own fake platform, so sessions and owners of one case cannot leak into the
// next.
void ExpectWalks(const std::vector<WalkCase>& cases) {
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    platform.consoleSession = c.consoleSession;
    // Creates a snapshot that exists but is empty. That differs from having no snapshot at all,
    // which `NoSnapshotAnswersFalse` covers.
    platform.processes.emplace();
    for (const Process& p : c.processes) {
      platform.processes->push_back(ProcessEntry{p.id, p.name});
      // A process without an entry in these maps is how the fake expresses a session or owner that
      // cannot be obtained.
      if (p.session)
        platform.processSessions[p.id] = *p.session;
      if (p.owner)
        platform.processOwners[p.id] = *p.owner;
    }
    std::string output = kUntouched;
    EXPECT_EQ(GetConsoleAccountName(platform, output), c.found);
    EXPECT_EQ(output, c.name);
  }
}

TEST(ConsoleAccount, TakesTheOwnerOfExplorerInTheConsoleSession) {
  // In the first case agent.exe runs in the same session under another user and comes last, so a
  // walk that ignored the process name would answer "bob". With two matching shells the later one
  // overwrites the earlier, hence "bob" after "alice".
  ExpectWalks({
      {"the shell of the console user",
       {{4, u"System", 0, std::nullopt}, {812, u"explorer.exe", 1, kAlice}, {900, u"agent.exe", 1, kBob}},
       1,
       true,
       "alice"},
      {"a domain user gives the bare name",
       {{812, u"explorer.exe", 1, AccountName{u"carol", u"CORP"}}},
       1,
       true,
       "carol"},
      {"two shells of one user",
       {{812, u"explorer.exe", 1, kAlice}, {813, u"explorer.exe", 1, kAlice}},
       1,
       true,
       "alice"},
      {"the last shell found stands",
       {{812, u"explorer.exe", 1, kAlice}, {813, u"explorer.exe", 1, kBob}},
       1,
       true,
       "bob"},
      {"the console session need not be 1", {{812, u"explorer.exe", 3, kAlice}}, 3, true, "alice"},
  });
}

TEST(ConsoleAccount, TakesOnlyExactlyNamedShellsOfTheConsoleSession) {
  // The name comparison is exact: case counts, and so does a trailing blank. In the last case
  // shells of other sessions stand before and after the right one, so neither the first nor the
  // last explorer.exe may simply be taken.
  ExpectWalks({
      {"capital letters", {{812, u"EXPLORER.EXE", 1, kAlice}}, 1, false, kUntouched},
      {"capital initial", {{812, u"Explorer.exe", 1, kAlice}}, 1, false, kUntouched},
      {"longer name", {{812, u"explorer.exe ", 1, kAlice}}, 1, false, kUntouched},
      {"shorter name", {{812, u"explorer.ex", 1, kAlice}}, 1, false, kUntouched},
      {"another session", {{812, u"explorer.exe", 2, kAlice}}, 1, false, kUntouched},
      {"the console user's among others",
       {{700, u"explorer.exe", 2, kBob}, {812, u"explorer.exe", 1, kAlice}, {950, u"explorer.exe", 3, kBob}},
       1,
       true,
       "alice"},
  });
}

TEST(ConsoleAccount, AFailingStepPassesOverThatProcess) {
  // 0xFFFFFFFF is what Windows reports when no session is attached to the console. The last two
  // cases show that a failing owner lookup neither ends the walk nor wipes a name found earlier.
  ExpectWalks({
      {"no processes", {}, 1, false, kUntouched},
      {"no one at the console", {{812, u"explorer.exe", 1, kAlice}}, 0xFFFFFFFF, false, kUntouched},
      {"the session cannot be asked", {{812, u"explorer.exe", std::nullopt, kAlice}}, 1, false, kUntouched},
      {"the owner cannot be found", {{812, u"explorer.exe", 1, std::nullopt}}, 1, false, kUntouched},
      {"a later shell's owner is found",
       {{812, u"explorer.exe", 1, std::nullopt}, {813, u"explorer.exe", 1, kBob}},
       1,
       true,
       "bob"},
      {"an earlier success stays",
       {{812, u"explorer.exe", 1, kAlice}, {813, u"explorer.exe", 1, std::nullopt}},
       1,
       true,
       "alice"},
  });
}

TEST(ConsoleAccount, NoSnapshotAnswersFalse) {
  FakePlatform platform;
  // With no snapshot there is nothing to walk, and the output must stay as the caller left it.
  platform.processes.reset();
  std::string output = kUntouched;
  EXPECT_FALSE(GetConsoleAccountName(platform, output));
  EXPECT_EQ(output, kUntouched);
}

// The UTF-16 name is converted to the system code page. Code page 936 has both characters and
// gives two bytes for each; 1252 has neither, so each becomes one question mark and the call still
// succeeds.
TEST(ConsoleAccount, GivesTheNameAsSystemText) {
  const struct {
    uint32_t codePage;
    std::string name;
  } cases[] = {{936, "\xD5\xC5\xC8\xFD"}, {1252, "??"}};
  for (const auto& c : cases) {
    FakePlatform platform;
    platform.SetSystemCodePage(c.codePage);
    platform.processes = std::vector<ProcessEntry>{{812, u"explorer.exe"}};
    platform.processSessions[812] = 1;
    platform.processOwners[812] = AccountName{u"张三", u"WINE-PC"};
    std::string output;
    EXPECT_TRUE(GetConsoleAccountName(platform, output)) << c.codePage;
    EXPECT_EQ(output, c.name) << c.codePage;
  }
}

TEST(ConsoleAccount, ANameMustFitFiveHundredBytesWithItsTerminator) {
  // 499 characters and the terminator fill the 500 bytes exactly. At 500 characters the terminator
  // no longer fits, and the name is refused as a whole instead of being cut.
  const std::string fits(kAccountNameCapacity - 1, 'a');
  ExpectWalks({
      {"499 bytes",
       {{812, u"explorer.exe", 1, AccountName{std::u16string(fits.begin(), fits.end()), u""}}},
       1,
       true,
       fits},
      {"500 bytes",
       {{812, u"explorer.exe", 1, AccountName{std::u16string(500, u'a'), u""}}},
       1,
       false,
       kUntouched},
      {"an oversized name passes over that shell only",
       {{812, u"explorer.exe", 1, kAlice},
        {813, u"explorer.exe", 1, AccountName{std::u16string(500, u'b'), u""}}},
       1,
       true,
       "alice"},
  });
}

}  // namespace
}  // namespace orvel::reregist
