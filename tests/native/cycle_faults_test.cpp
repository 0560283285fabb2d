// The cycle where the platform, the record or the answer fails it: a run that dies between two record
// writes, conversions that fail one by one, an answer beyond the size limit, and a worker given up on in
// the middle of the user lookup.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/host_bus.h"
#include "reregist/cycle.h"
#include "reregist/registration_client.h"
#include "tests/native/support/agent_paths.h"
#include "tests/native/support/capture_bus.h"
#include "tests/native/support/catalogue_text.h"
#include "tests/native/support/cycle_fault_support.h"
#include "tests/native/support/fake_platform.h"
#include "tests/native/support/fake_registration.h"

namespace orvel::reregist {
namespace {

using testing::Lead;
namespace catalogue = log_lines;

using testing::FakePlatform;
using testing::FakeRegistration;
using Record = FakePlatform::Section;
using DyingProcess = testing::DyingProcess<FakePlatform>;
using FailingConversion = testing::FailingConversion<FakePlatform>;
using testing::RunInNewProcess;

policy::PolicySettings Policy() {
  return testing::EmployeeNumberPolicy(u"2");
}
using testing::GivingUpBus;

const std::u16string kRecordFile = testing::kAgentRecordPath;
const std::u16string kRegistLibrary = testing::kAgentRegistLibraryPath;
const std::u16string kLookupLibrary = testing::kAgentUserLookupLibraryPath;
// The clock is fixed, so a stored time equals kNowStamp only if a run wrote it. The two constants
// name the same moment and must change together.
constexpr int64_t kNow = 1709806741;  // 2024-03-07 10:19:01 UTC
constexpr char16_t kNowStamp[] = u"2024-03-07 10:19:01";
constexpr const char16_t* kRegistered = catalogue::kRegistered.format();
const std::u16string kFailedPrefix = Lead(catalogue::kRequestFailed);
const std::u16string kAnswerPrefix = Lead(catalogue::kServerAnswer);
// The outer closing brace must stay the last byte, because the size-limit test strips exactly one
// byte to append a padding member. The name holds non-ASCII UTF-8 bytes, which the document checks
// look for unchanged.
const std::string kAnswer = "{\"user\":{\"name\":\"\xE5\xBC\xA0\xE4\xB8\x89\",\"tel\":\"021-555\"}}";

// Writes five bytes and no terminator, so where the text ends depends on what the caller's buffer
// already held.
int ORVEL_CDECL LookUpE1001(char* buffer) {
  std::memcpy(buffer, "E1001", 5);
  return 0;
}

// Leaves the record alone, so without further setup a run starts with no record file. It
// overwrites fake.answer, so a test that needs another answer must set it after this call.
void PrepareAgent(FakePlatform& platform, FakeRegistration& fake) {
  platform.fixedNow = kNow;
  platform.libraries[kLookupLibrary].exports["nax_get_current_user2"] = reinterpret_cast<void*>(&LookUpE1001);
  platform.libraries[kRegistLibrary] = FakeRegistration::Table();
  fake.answer = kAnswer;
}

// A missing key comes back as nullopt, which the tests rely on to tell "never recorded" from a
// recorded value.
std::optional<std::u16string> Stored(FakePlatform& platform, const char16_t* key) {
  return platform.ProfileValue(kRecordFile, u"SYSTEM", key);
}

// At every point where a run can die between its record writes, the record holds one holder's identity
// with that holder's own time stamp (or none at all), and a new process then brings it to the new holder.
TEST(CycleRecordFaults, ARunThatDiesBetweenRecordWritesNeverMixesTwoHoldersKeys) {
  // A non-empty record must list usercode next to last and time last, since the check below picks
  // them by position. The expired case already has the new holder's usercode, so only its time
  // tells the old registration from the new one.
  const struct {
    const char* what;
    Record before;
  } states[] = {
      {"first policy", {}},
      {"another holder", {{u"crc", u"C1"}, {u"usercode", u"E0999"}, {u"time", u"2024-03-06 08:00:00"}}},
      {"policy changed", {{u"crc", u"C0"}, {u"usercode", u"E0999"}, {u"time", u"2024-03-06 08:00:00"}}},
      {"identity without checksum", {{u"usercode", u"E0999"}, {u"time", u"2024-03-06 08:00:00"}}},
      {"expired", {{u"crc", u"C1"}, {u"usercode", u"E1001"}, {u"time", u"2024-01-02 08:00:00"}}},
  };
  int crashPoints = 0;
  for (const auto& state : states) {
    // Each pass allows one more change, until a run finishes within its allowance. A run that
    // needs three changes dies with 0, 1 and 2 allowed and finishes with 3, which adds three crash
    // points.
    for (int survive = 0;; ++survive) {
      SCOPED_TRACE(std::string(state.what) + ", dies after " + std::to_string(survive) + " changes");
      DyingProcess platform;
      FakeRegistration fake;
      PrepareAgent(platform, fake);
      if (!state.before.empty())
        platform.profiles[kRecordFile] = {{u"SYSTEM", state.before}};
      platform.changesLeft = survive;
      RunInNewProcess(platform, Policy());
      // Taken before the recovery runs, which use the same platform and could raise its change
      // count.
      const bool died = platform.changes > survive;

      const std::u16string holder = Stored(platform, u"usercode").value_or(u"");
      const std::u16string stamp = Stored(platform, u"time").value_or(u"");
      const Record& before = state.before;
      // Holder and time are compared as a pair. E1001 with no time, or a time left without a
      // holder, matches none of the three accepted outcomes and fails.
      const bool asBefore =
          !before.empty() && holder == before[before.size() - 2].second && stamp == before.back().second;
      const bool newHolder = holder == u"E1001" && stamp == kNowStamp;
      const bool noHolder = holder.empty() && stamp.empty();
      EXPECT_TRUE(asBefore || newHolder || noHolder)
          << "usercode " << std::string(holder.begin(), holder.end()) << " under time "
          << std::string(stamp.begin(), stamp.end());

      // Lifts the limit on changes, so the recovery runs can complete on whatever record the dead
      // run left.
      platform.changesLeft.reset();
      // Two runs are needed because a run that finds an expired record only clears it, and the
      // next one registers the holder.
      RunInNewProcess(platform, Policy());
      RunInNewProcess(platform, Policy());
      EXPECT_EQ(Stored(platform, u"crc"), std::optional<std::u16string>(u"C1"));
      EXPECT_EQ(Stored(platform, u"usercode"), std::optional<std::u16string>(u"E1001"));
      EXPECT_EQ(Stored(platform, u"time"), std::optional<std::u16string>(kNowStamp));
      // Leaves the loop only after the checks, so the run that completes is verified too but not
      // counted as a crash point.
      if (!died)
        break;
      ++crashPoints;
    }
  }
  // Keeps the test from passing without testing anything, should the runs stop dying at their
  // writes.
  EXPECT_GE(crashPoints, 10);
}

// Whichever conversion fails, a document that is handed over carries the answer's details, and an
// identity is recorded only with such a document.
TEST(CycleRecordFaults, AConversionThatFailsNeverHandsOverEmptyDetails) {
  int points = 0;
  // Conversions count from 1. A run that makes five conversions is failed at each of them, then
  // passes failAt 6 untouched and ends the loop with points at 5.
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE("conversion " + std::to_string(failAt) + " fails");
    FailingConversion platform;
    FakeRegistration fake;
    PrepareAgent(platform, fake);
    platform.failAt = failAt;
    size_t notifications = 0;
    RunInNewProcess(platform, Policy(), &notifications);
    EXPECT_LE(notifications, 1u);
    // Only one direction is checked: with no document the new identity must be absent, but a
    // document whose identity was not recorded is accepted.
    if (fake.documents.empty()) {
      EXPECT_NE(Stored(platform, u"usercode"), std::optional<std::u16string>(u"E1001"));
    } else {
      EXPECT_NE(fake.documents[0].find("value=\"\xE5\xBC\xA0\xE4\xB8\x89\""), std::string::npos)
          << fake.documents[0];
      EXPECT_NE(fake.documents[0].find("value=\"021-555\""), std::string::npos);
    }
    if (platform.conversions < failAt)
      break;
    ++points;
  }
  EXPECT_GE(points, 4);
}

TEST(CycleRecordFaults, AnAnswerBeyondOneMebibyteIsAFailedRequest) {
  const std::string padded = kAnswer.substr(0, kAnswer.size() - 1) + ",\"pad\":\"";
  // The 2 stands for the closing quote and brace, so the result is exactly `bytes` long. `bytes`
  // must be at least padded.size() + 2, or the unsigned subtraction wraps.
  const auto answerOf = [&](size_t bytes) {
    return padded + std::string(bytes - padded.size() - 2, 'x') + "\"}";
  };
  // The limit itself is still accepted; one byte more is refused.
  for (const size_t bytes : {kLargestAnswerBytes, kLargestAnswerBytes + 1}) {
    SCOPED_TRACE(bytes);
    const bool tooLong = bytes > kLargestAnswerBytes;
    FakePlatform platform;
    FakeRegistration fake;
    PrepareAgent(platform, fake);
    fake.answer = answerOf(bytes);
    ASSERT_EQ(fake.answer->size(), bytes);
    size_t notifications = 0;
    const std::vector<std::u16string> lines = RunInNewProcess(platform, Policy(), &notifications);
    ASSERT_GE(lines.size(), 3u);

    const std::u16string size = tooLong ? u"1048577" : u"1048576";
    const std::u16string& answerLine = lines[lines.size() - 4];
    ASSERT_EQ(answerLine.rfind(kAnswerPrefix, 0), 0u);
    const std::u16string shown = answerLine.substr(std::u16string(kAnswerPrefix).size());
    // 4096 units of the answer, 5 for the fixed characters of the suffix and 7 for the digits make
    // 4108. The suffix gives the full size even though the text is cut.
    EXPECT_EQ(shown.size(), 4096 + std::u16string(u"…(字节)").size() + size.size());
    EXPECT_EQ(shown.substr(0, 10), u"{\"user\":{\"");
    EXPECT_EQ(shown.substr(4096), u"…(" + size + u"字节)");
    // A refused answer notifies once, just as a successful registration does.
    EXPECT_EQ(notifications, 1u);
    if (tooLong) {
      EXPECT_EQ(lines[lines.size() - 3], std::u16string(kFailedPrefix) + u"服务器返回数据超过1048576字节");
      EXPECT_EQ(lines[lines.size() - 2],
                Lead(catalogue::kFailureCause) + u"SendRequest 0 答复超过1048576字节-1048577字节");
      EXPECT_TRUE(fake.documents.empty());
      EXPECT_EQ(Stored(platform, u"usercode"), std::nullopt) << "the record stays as it was";
    } else {
      EXPECT_EQ(lines[lines.size() - 2], kRegistered);
      EXPECT_EQ(fake.documents.size(), 1u);
    }
  }
}

TEST(CycleRecordFaults, LongTextsAreShownAndLoggedWithinTheirBounds) {
  EXPECT_EQ(ShownText(u"short", 5), u"short");
  // Exactly 4096 units still pass whole, and the byte count given is then not shown.
  EXPECT_EQ(ShownText(std::u16string(4096, u'a'), 9999), std::u16string(4096, u'a'));
  // A pair that would be cut in two stays out whole.
  const std::u16string paired = std::u16string(4095, u'a') + u"\U0001F600" + u"b";
  // The text has 4098 units, and a cut at 4096 would keep only the first half of the pair, so 4095
  // remain.
  EXPECT_EQ(ShownText(paired, 20000), std::u16string(4095, u'a') + u"…(20000字节)");

  const char16_t* format = catalogue::kRegInfoSent.format();
  const size_t formatUnits = std::u16string(format).size();
  // The longest argument that passes unchanged: together with the whole format text it fills the
  // line exactly.
  const std::u16string fits(kLongestLogLine - formatUnits, u'x');
  EXPECT_EQ(FittedArgument(format, fits, 0), fits);
  const std::u16string cut = FittedArgument(format, fits + u"y", 0);
  EXPECT_EQ(cut.size() + formatUnits, kLongestLogLine);
  EXPECT_EQ(cut.substr(cut.size() - 1), u"…");
  // Reserving 11 units makes the same argument too long, so it shrinks by 11, its ellipsis
  // included.
  EXPECT_EQ(FittedArgument(format, fits, 11).size() + formatUnits + 11, kLongestLogLine)
      << "room is kept for a number";
  // One unit too long, with the pair placed so that its first half would be the last unit kept
  // before the ellipsis. Dropping the pair leaves the result one unit under the limit.
  const std::u16string pairAtCut = std::u16string(kLongestLogLine - formatUnits - 2, u'x') + u"\U0001F600z";
  const std::u16string fitted = FittedArgument(format, pairAtCut, 0);
  EXPECT_EQ(fitted, std::u16string(kLongestLogLine - formatUnits - 2, u'x') + u"…");
}

TEST(CycleRecordFaults, AWorkerGivenUpOnDuringTheLookupsLogLineMakesNoFurtherCall) {
  // The library's loading line, and (the library loaded, its entry point still missing) the look-up's.
  for (const bool libraryLoaded : {false, true}) {
    SCOPED_TRACE(libraryLoaded ? "look-up line" : "loading line");
    FakePlatform platform;
    platform.libraries[kLookupLibrary] = {};
    UserLookupLibrary lookup;
    std::atomic<bool> abandoned{false};
    // Reads the flag afresh at each call, so the lookup sees a change that the bus makes while a
    // line is being logged.
    const auto mayGoOn = [&] { return !abandoned.load(); };
    // The first call loads the library but finds no entry point. It logs to a separate bus, so the
    // flag stays clear, and the export is added only afterwards to let the next call get as far as
    // the look-up line.
    if (libraryLoaded) {
      testing::CaptureBus quiet;
      ASSERT_EQ(lookup.GetEmployeeNumber(platform, quiet, mayGoOn), std::nullopt) << "no entry point yet";
      platform.libraries[kLookupLibrary].exports["nax_get_current_user2"] =
          reinterpret_cast<void*>(&LookUpE1001);
    }
    // Counted after the preparing call, so only calls made by the abandoned lookup can change it.
    const int callsBefore = platform.calls;
    GivingUpBus bus(abandoned);
    EXPECT_EQ(lookup.GetEmployeeNumber(platform, bus, mayGoOn), std::nullopt);
    // Shows that the log line was reached. The empty result alone would not, since in the first
    // pass the library has no entry point anyway.
    EXPECT_TRUE(abandoned.load());
    EXPECT_EQ(platform.calls, callsBefore) << "a platform or library call after the worker was given up on";
    // In the first pass the worker is given up on before the load, so the count stays 0. In the
    // second, the 1 comes from the preparing call.
    EXPECT_EQ(platform.loadCounts[kLookupLibrary], libraryLoaded ? 1 : 0);
  }
}

}  // namespace
}  // namespace orvel::reregist
