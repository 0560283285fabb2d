// The cycle on a record that cannot be written: what a failed write meant to store is kept in the
// process's record memory, so the holder is registered once per process instead of once per cycle, while
// a changed user, a changed policy and the record's age still register as they do with the file, and the
// first write that succeeds again brings the kept record to the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "plugin/guarded_services.h"
#include "reregist/cycle.h"
#include "reregist/record_memory.h"
#include "tests/native/support/agent_paths.h"
#include "tests/native/support/capture_bus.h"
#include "tests/native/support/catalogue_text.h"
#include "tests/native/support/fake_platform.h"
#include "tests/native/support/fake_registration.h"
#include "tests/native/support/scoped_time_zone.h"

namespace orvel::reregist {
namespace {

using testing::FakePlatform;
using testing::FakeRegistration;
using testing::Lead;
namespace lines = log_lines;

const std::u16string kRecordFile = testing::kAgentRecordPath;
constexpr int64_t kNow = 1709806741;  // 2024-03-07 10:19:01 UTC
constexpr int64_t kDay = 86400;
const std::u16string kWriteFailed = Lead(lines::kRecordWriteFailed) + kRecordFile;
const std::u16string kReadFailed = Lead(lines::kRecordReadFailed) + kRecordFile;
const std::u16string kCause = Lead(lines::kFailureCause);
const std::u16string kExpired = Lead(lines::kRecordExpired);
const std::u16string kFirst = Lead(lines::kFirstPolicy);
const std::u16string kPolicyChanged = Lead(lines::kPolicyChanged);
const std::u16string kSame = Lead(lines::kAccountNameUnchanged);
const std::u16string kRegistered = Lead(lines::kRegistered);

// A domain-account policy (the console user's account is the identity) with the checksum `crc`.
policy::PolicySettings AccountPolicy(const char16_t* crc = u"C1", const char16_t* forceTime = u"2") {
  policy::PolicySettings settings;
  settings.policyEnabled = true;
  settings.policyCrc = crc;
  settings.registType = u"1";
  settings.forceTime = forceTime;
  settings.sendName = u"1";
  return settings;
}

// The ways a record cannot be written, as the platform meets them.
struct Unwritable {
  const char* what;
  std::function<void(FakePlatform&)> make;
  std::u16string cause;  // the cause line after a failed write of the whole section
};

const Unwritable kUnwritable[] = {
    {"no vesk folder", [](FakePlatform& p) { p.missingDirectories.insert(u"C:\\Agent\\vesk"); },
     u"WritePrivateProfileSectionW 3 The system cannot find the path specified."},
    {"read-only file holding an earlier holder",
     [](FakePlatform& p) {
       p.profiles[kRecordFile] = {
           {u"SYSTEM", {{u"crc", u"C1"}, {u"name", u"Bob"}, {u"time", u"2024-03-01 08:00:00"}}}};
       p.failingCalls = {{"WritePrivateProfileStringW", 5}, {"WritePrivateProfileSectionW", 5}};
     },
     u"WritePrivateProfileSectionW 5 Access is denied."},
    // A folder by the record's name: every profile call on it is refused.
    {"folder where the file belongs",
     [](FakePlatform& p) {
       p.failingCalls = {{"GetPrivateProfileStringW", 5},
                         {"GetPrivateProfileSectionNamesW", 5},
                         {"WritePrivateProfileStringW", 5},
                         {"WritePrivateProfileSectionW", 5}};
     },
     u"WritePrivateProfileSectionW 5 Access is denied."},
};

// One machine of an agent whose console user is `user`, with the registration library accepting every
// document. Each run is a fresh policy object (its own cycle state) of the process whose record memory is
// `memory`.
class Machine {
 public:
  Machine() {
    platform.fixedNow = kNow;
    platform.processes = std::vector<platform::ProcessEntry>{{4, u"System"}, {100, u"explorer.exe"}};
    platform.processSessions = {{4, 0}, {100, 1}};
    SetUser(u"Alice");
    platform.libraries[testing::kAgentRegistLibraryPath] = FakeRegistration::Table();
    fake.answer = "{\"user\":[{\"name\":\"Alice\"}]}";
  }

  void SetUser(const std::u16string& user) { platform.processOwners = {{100, {user, u"CORP"}}}; }

  struct Run {
    std::vector<std::u16string> lines;
    size_t requests = 0;
    size_t notifications = 0;
  };
  Run RunIn(RecordMemory& memory, const policy::PolicySettings& settings = AccountPolicy()) {
    const size_t requestsBefore = fake.requests.size();
    UserLookupLibrary lookup;
    CycleState state(lookup, memory);
    testing::CaptureBus bus;
    CycleServices services{platform, bus, state};
    RunReRegistCycle(settings, services);
    return {bus.Texts(), fake.requests.size() - requestsBefore, bus.Notifications().size()};
  }

  FakePlatform platform;
  FakeRegistration fake;
};

// The record's time stamps in UTC, so that the days of the age check are whole.
class CycleUnwritableRecord : public ::testing::Test {
 private:
  testing::ScopedTimeZone utc_{"UTC0"};
};
using CycleUnreadableRecord = CycleUnwritableRecord;

bool Holds(const std::vector<std::u16string>& lines, const std::u16string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Every failed write is followed by its cause: the section write that failed.
void ExpectEachFailedWriteWithItsCause(const std::vector<std::u16string>& lines,
                                       const std::u16string& cause) {
  size_t failed = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != kWriteFailed)
      continue;
    ++failed;
    ASSERT_LT(i + 1, lines.size()) << "a failed write without its cause";
    EXPECT_EQ(lines[i + 1].substr(0, kCause.size()), kCause);
  }
  EXPECT_GE(failed, 1u) << "a run on a record that cannot be written says so";
  EXPECT_TRUE(Holds(lines, kCause + cause));
}

TEST_F(CycleUnwritableRecord, RegistersOncePerProcessNotOncePerCycle) {
  for (const Unwritable& way : kUnwritable) {
    SCOPED_TRACE(way.what);
    Machine machine;
    way.make(machine.platform);
    ProcessRecordMemory process;
    std::vector<size_t> requests;
    for (int run = 1; run <= 4; ++run) {
      SCOPED_TRACE(run);
      const Machine::Run outcome = machine.RunIn(process);
      requests.push_back(outcome.requests);
      ExpectEachFailedWriteWithItsCause(outcome.lines, way.cause);
      EXPECT_FALSE(Holds(outcome.lines, kRegistered)) << "nothing was recorded in the file";
      if (run > 1) {
        EXPECT_TRUE(Holds(outcome.lines, kSame)) << "the kept record names the holder";
        EXPECT_EQ(outcome.notifications, 0u);
      }
    }
    EXPECT_EQ(requests, (std::vector<size_t>{1, 0, 0, 0}));
    EXPECT_EQ(machine.fake.documents.size(), 1u);
  }
}

TEST_F(CycleUnwritableRecord, AChangedUserOrPolicyRegistersAtOnce) {
  for (const Unwritable& way : kUnwritable) {
    SCOPED_TRACE(way.what);
    Machine machine;
    way.make(machine.platform);
    ProcessRecordMemory process;
    const struct {
      const char* step;
      std::function<void()> change;
      policy::PolicySettings settings;
      size_t requests;
      bool policyChanged;  // the run logs the policy change
    } steps[] = {
        {"first cycle", [] {}, AccountPolicy(u"C1"), 1, false},
        {"same user and policy", [] {}, AccountPolicy(u"C1"), 0, false},
        {"another user", [&] { machine.SetUser(u"Carol"); }, AccountPolicy(u"C1"), 1, false},
        {"that user again", [] {}, AccountPolicy(u"C1"), 0, false},
        {"a new policy checksum", [] {}, AccountPolicy(u"C2"), 1, true},
        {"the new policy again", [] {}, AccountPolicy(u"C2"), 0, false},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.step);
      step.change();
      const Machine::Run outcome = machine.RunIn(process, step.settings);
      EXPECT_EQ(outcome.requests, step.requests);
      EXPECT_EQ(Holds(outcome.lines, kPolicyChanged), step.policyChanged);
      ExpectEachFailedWriteWithItsCause(outcome.lines, way.cause);
    }
    ASSERT_EQ(machine.fake.requests.size(), 3u);
    EXPECT_NE(machine.fake.requests[1].request.find("Carol"), std::string::npos);
  }
}

TEST_F(CycleUnwritableRecord, AKeptRecordExpiresAsTheFileWould) {
  for (const Unwritable& way : kUnwritable) {
    SCOPED_TRACE(way.what);
    Machine machine;
    way.make(machine.platform);
    ProcessRecordMemory process;
    const policy::PolicySettings oneWeek = AccountPolicy(u"C1", u"1");
    EXPECT_EQ(machine.RunIn(process, oneWeek).requests, 1u);
    machine.platform.fixedNow = kNow + 6 * kDay;
    EXPECT_EQ(machine.RunIn(process, oneWeek).requests, 0u) << "six days old";
    // Seven whole days after its date: the age check clears the kept record, and the values read before
    // still decide this cycle; the next one finds it empty and registers.
    machine.platform.fixedNow = kNow + 7 * kDay;
    const Machine::Run expiring = machine.RunIn(process, oneWeek);
    EXPECT_EQ(expiring.requests, 0u);
    EXPECT_TRUE(Holds(expiring.lines, kExpired + u"2024-03-07 10:19:01-forcetime-1周"));
    const Machine::Run after = machine.RunIn(process, oneWeek);
    EXPECT_TRUE(Holds(after.lines, kFirst));
    EXPECT_EQ(after.requests, 1u);
    EXPECT_EQ(machine.RunIn(process, oneWeek).requests, 0u);
  }
}

TEST_F(CycleUnwritableRecord, TheFirstWriteThatSucceedsBringsTheKeptRecordToTheFile) {
  for (const Unwritable& way : kUnwritable) {
    SCOPED_TRACE(way.what);
    Machine machine;
    way.make(machine.platform);
    ProcessRecordMemory process;
    ASSERT_EQ(machine.RunIn(process).requests, 1u);
    ASSERT_TRUE(process.Kept(kRecordFile).has_value());

    // The fault goes away (the folder is made, the file made writable) an hour later.
    machine.platform.missingDirectories.clear();
    machine.platform.failingCalls.clear();
    machine.platform.fixedNow = kNow + 3600;
    const Machine::Run repaired = machine.RunIn(process);
    EXPECT_EQ(repaired.requests, 0u);
    EXPECT_FALSE(Holds(repaired.lines, kWriteFailed));
    EXPECT_FALSE(process.Kept(kRecordFile).has_value()) << "the file holds the record again";
    EXPECT_EQ(machine.platform.profiles[kRecordFile],
              (FakePlatform::ProfileFile{
                  {u"SYSTEM", {{u"crc", u"C1"}, {u"name", u"Alice"}, {u"time", u"2024-03-07 10:19:01"}}}}))
        << "the registration as it was made, with its own time";

    // A restart reads it from the file: nothing to register.
    ProcessRecordMemory restarted;
    const Machine::Run afterRestart = machine.RunIn(restarted);
    EXPECT_EQ(afterRestart.requests, 0u);
    EXPECT_TRUE(Holds(afterRestart.lines, kSame));
    EXPECT_FALSE(restarted.Kept(kRecordFile).has_value());
  }
}

TEST_F(CycleUnwritableRecord, ARestartRegistersOnceMore) {
  for (const Unwritable& way : kUnwritable) {
    SCOPED_TRACE(way.what);
    Machine machine;
    way.make(machine.platform);
    std::vector<size_t> requests;
    for (int process = 0; process < 2; ++process) {
      ProcessRecordMemory memory;
      for (int run = 0; run < 3; ++run)
        requests.push_back(machine.RunIn(memory).requests);
    }
    EXPECT_EQ(requests, (std::vector<size_t>{1, 0, 0, 1, 0, 0}));
  }
}

// A record that can be written is never kept: the memory stays empty and the file decides.
TEST_F(CycleUnwritableRecord, AWritableRecordKeepsNothingInMemory) {
  Machine machine;
  ProcessRecordMemory process;
  EXPECT_EQ(machine.RunIn(process).requests, 1u);
  EXPECT_FALSE(process.Kept(kRecordFile).has_value());
  machine.platform.profiles.clear();  // the record deleted by hand: registered again
  EXPECT_EQ(machine.RunIn(process).requests, 1u);
}

// A read failure says so once per cycle, with its cause, and the cycle goes on with an empty record.
TEST_F(CycleUnreadableRecord, LogsTheFirstFailedReadOfEachCycleWithItsCause) {
  Machine machine;
  machine.platform.profiles[kRecordFile] = {
      {u"SYSTEM", {{u"crc", u"C1"}, {u"name", u"Alice"}, {u"time", u"2024-03-07 08:00:00"}}}};
  machine.platform.failingCalls = {{"GetPrivateProfileStringW", 5}};
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ProcessRecordMemory process;
    const Machine::Run outcome = machine.RunIn(process);
    EXPECT_EQ(std::count(outcome.lines.begin(), outcome.lines.end(), kReadFailed), 1);
    const auto failed = std::find(outcome.lines.begin(), outcome.lines.end(), kReadFailed);
    ASSERT_NE(failed, outcome.lines.end());
    ASSERT_NE(failed + 1, outcome.lines.end());
    EXPECT_EQ(*(failed + 1), kCause + u"GetPrivateProfileStringW 5 Access is denied.");
    EXPECT_EQ(failed - outcome.lines.begin(), 1) << "right after the mode line: the checksum is read first";
    EXPECT_TRUE(Holds(outcome.lines, kFirst)) << "read as an empty record";
    EXPECT_EQ(outcome.requests, 1u);
    EXPECT_TRUE(Holds(outcome.lines, kRegistered)) << "the writes still reach the file";
  }
}

// Workers of two policy objects on one record at once: each read gives one whole record, never a mix.
TEST(ProcessRecordMemory, ConcurrentKeepersEachLeaveAWholeRecord) {
  ProcessRecordMemory memory;
  const auto recordOf = [](const std::u16string& holder) {
    KeptRecord record;
    record.Set(u"crc", u"C-" + holder);
    record.Set(u"name", holder);
    record.Set(u"time", u"2024-03-07 10:19:01");
    return record;
  };
  const KeptRecord alice = recordOf(u"Alice");
  const KeptRecord bob = recordOf(u"Bob");
  std::atomic<bool> mixed{false};
  const auto keeper = [&](const KeptRecord& own) {
    for (int i = 0; i < 2000; ++i) {
      memory.Keep(kRecordFile, own);
      const std::optional<KeptRecord> seen = memory.Kept(kRecordFile);
      if (seen && seen->entries != alice.entries && seen->entries != bob.entries)
        mixed = true;
      if (i % 100 == 0)
        memory.Forget(kRecordFile);
    }
  };
  std::thread first(keeper, std::cref(alice));
  std::thread second(keeper, std::cref(bob));
  first.join();
  second.join();
  EXPECT_FALSE(mixed.load());
  memory.Keep(u"D:\\Other\\vesk\\orvel.ini", alice);
  memory.Forget(kRecordFile);
  EXPECT_FALSE(memory.Kept(kRecordFile).has_value());
  ASSERT_TRUE(memory.Kept(u"D:\\Other\\vesk\\orvel.ini").has_value()) << "kept by record path";
}

// A worker that close gave up on keeps nothing and finds nothing kept: what it could not write must not
// stand for the record of the worker after it, and what is kept must not lead it on to a request.
TEST(GuardedRecordMemory, AnAbandonedWorkerNeitherKeepsNorFindsARecord) {
  ProcessRecordMemory process;
  std::atomic<bool> abandoned{false};
  GuardedRecordMemory guarded(process, abandoned);
  KeptRecord alice;
  alice.Set(u"name", u"Alice");
  guarded.Keep(kRecordFile, alice);
  ASSERT_TRUE(guarded.Kept(kRecordFile).has_value()) << "passed through while the worker counts";
  EXPECT_EQ(process.Kept(kRecordFile)->entries, alice.entries);

  abandoned = true;
  EXPECT_FALSE(guarded.Kept(kRecordFile).has_value());
  KeptRecord bob;
  bob.Set(u"name", u"Bob");
  guarded.Keep(kRecordFile, bob);
  guarded.Forget(kRecordFile);
  ASSERT_TRUE(process.Kept(kRecordFile).has_value());
  EXPECT_EQ(process.Kept(kRecordFile)->entries, alice.entries) << "the process's memory is as it was";
}

}  // namespace
}  // namespace orvel::reregist
