// The re-registration cycle of the core on Windows' own profile functions, conversions and loader, in an
// agent layout around this program with the real doubles, through a platform that fails or drops what a
// case needs: a run that dies between record writes, a record cut short by a power loss while it was
// written, conversions that fail one by one, an executable path
// that names no agent folder, and a worker given up on while it writes the user lookup's first line.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "platform/forwarding_platform.h"
#include "reregist/cycle.h"
#include "reregist/user_identification.h"
#include "tests/native/support/capture_bus.h"
#include "tests/native/support/catalogue_text.h"
#include "tests/native/support/cycle_fault_support.h"
#include "tests/win32/agent_layout.h"
#include "tools/host_support/whole_file.h"

namespace orvel::reregist {
namespace {

using testing::Lead;
namespace catalogue = log_lines;

using platform::ForwardingPlatform;
using testing::AgentLayout;
using testing::GivingUpBus;
// The faults over the real platform.
using DyingProcess = testing::DyingProcess<ForwardingPlatform>;
using FailingConversion = testing::FailingConversion<ForwardingPlatform>;
using testing::RunInNewProcess;

policy::PolicySettings Policy() {
  return testing::EmployeeNumberPolicy(u"520");
}

// The tests below look for exactly this name and telephone number in the document that is handed
// over.
constexpr wchar_t kAnswer[] = L"{\"user\":{\"name\":\"Ann\",\"tel\":\"555\"}}";

// Shares one layout among the tests of the suite and puts it back to the same starting state
// before each of them. Its scripts steer the real doubles through their own doubles.ini files.
class CycleOnWine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { layout = new AgentLayout(orvel::testing::SourcesFromEnvironment()); }
  static void TearDownTestSuite() { delete layout; }
  void SetUp() override {
    ASSERT_TRUE(layout->Ready());
    Prepare();
  }
  void TearDown() override { layout->Reset(); }

  // The holder E1001 at the user lookup, the server answering with details, and no record.
  static void Prepare() {
    // The reset has to come first, because it also removes the scripts that the next two lines
    // write.
    layout->Reset();
    layout->ScriptUserLookup(L"number", L"E1001");
    layout->ScriptRegistration(L"answer", kAnswer);
  }

  static AgentLayout* layout;
};
AgentLayout* CycleOnWine::layout = nullptr;

// Cuts the run off after 0, 1, 2 and more changes and looks at the record each time. A cut may
// leave the old holder, the new one or none, but not one holder's number under the other's time.
TEST_F(CycleOnWine, ARunThatDiesBetweenRecordWritesNeverMixesTwoHoldersKeys) {
  // A finished run stores the checksum "C1". The states therefore start with the same checksum and
  // another holder, with a different checksum, and with none at all.
  const struct {
    const char* what;
    std::vector<std::pair<const wchar_t*, std::wstring>> before;
  } states[] = {
      {"another holder", {{L"crc", L"C1"}, {L"usercode", L"E0999"}, {L"time", L"2024-03-06 08:00:00"}}},
      {"policy changed", {{L"crc", L"C0"}, {L"usercode", L"E0999"}, {L"time", L"2024-03-06 08:00:00"}}},
      {"identity without checksum", {{L"usercode", L"E0999"}, {L"time", L"2024-03-06 08:00:00"}}},
  };
  for (const auto& state : states) {
    // The loop has no fixed end. If a full run makes five changes, limits 0 to 4 cut it short, and
    // limit 5 lets it through and ends the loop.
    for (int survive = 0;; ++survive) {
      SCOPED_TRACE(std::string(state.what) + ", dies after " + std::to_string(survive) + " changes");
      Prepare();
      for (const auto& [key, value] : state.before)
        layout->SetRecordValue(key, value);
      DyingProcess platform(platform::SystemPlatform());
      platform.changesLeft = survive;
      RunInNewProcess(platform, Policy());
      // More changes attempted than allowed means the limit was hit, so the run did not get to its
      // end.
      const bool died = platform.changes > survive;

      const std::wstring holder = layout->RecordValue(L"usercode");
      const std::wstring stamp = layout->RecordValue(L"time");
      const bool asBefore = holder == L"E0999" && stamp == L"2024-03-06 08:00:00";
      // A time stamp like "2024-03-06 08:00:00" has 19 characters. Its value differs on each run,
      // so only its length and the difference from the old stamp are checked.
      const bool newHolder = holder == L"E1001" && stamp.size() == 19 && stamp != L"2024-03-06 08:00:00";
      // Both keys must be empty together; a number without a time, or a time without a number,
      // counts as mixed.
      const bool noHolder = holder.empty() && stamp.empty();
      EXPECT_TRUE(asBefore || newHolder || noHolder)
          << "usercode " << std::string(holder.begin(), holder.end()) << " under time "
          << std::string(stamp.begin(), stamp.end());

      // A second run without a limit starts from whatever the cut left behind and must bring the
      // record to its complete final state.
      platform.changesLeft.reset();
      RunInNewProcess(platform, Policy());
      EXPECT_EQ(layout->RecordValue(L"crc"), L"C1");
      EXPECT_EQ(layout->RecordValue(L"usercode"), L"E1001");
      EXPECT_EQ(layout->RecordValue(L"time").size(), 19u);
      // Leaves the loop after the checks, so the first run that was not cut is checked as well.
      if (!died)
        break;
    }
  }
}

// The profile functions rewrite the whole file in place, so power lost inside a registration's write can
// leave any prefix of the new record's bytes. Each prefix of a real record costs at most one registration,
// after which the record holds the holder under the policy's checksum and the next run registers nothing.
TEST_F(CycleOnWine, ARecordCutShortCostsAtMostOneRegistration) {
  RunInNewProcess(platform::SystemPlatform(), Policy());
  ASSERT_EQ(layout->CountReceivedByRegistration(L"request"), 1);
  const std::wstring crc = layout->RecordValue(L"crc");
  const std::string whole = sim::ReadWholeFile(layout->RecordPath()).value_or("");
  ASSERT_NE(whole.find("usercode=E1001"), std::string::npos) << whole;
  for (size_t length = 0; length < whole.size(); ++length) {
    const std::string cut = whole.substr(0, length);
    SCOPED_TRACE("the record cut to \"" + cut + "\"");
    Prepare();
    ASSERT_TRUE(sim::WriteWholeFile(layout->RecordPath(), cut));
    RunInNewProcess(platform::SystemPlatform(), Policy());
    const int registrations = layout->CountReceivedByRegistration(L"request");
    EXPECT_LE(registrations, 1);
    EXPECT_EQ(layout->RecordValue(L"crc"), crc);
    EXPECT_EQ(layout->RecordValue(L"usercode"), L"E1001");
    // A stamp cut inside its date is kept as it is, as any stamp that names no date.
    EXPECT_FALSE(layout->RecordValue(L"time").empty());
    RunInNewProcess(platform::SystemPlatform(), Policy());
    EXPECT_EQ(layout->CountReceivedByRegistration(L"request"), registrations) << "the record is sound again";
  }
}

TEST_F(CycleOnWine, AConversionThatFailsNeverHandsOverEmptyDetails) {
  int points = 0;
  // Fails the first conversion, then the second, and so on, each time from a fresh start, until a
  // run has fewer conversions than `failAt`.
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE("conversion " + std::to_string(failAt) + " fails");
    Prepare();
    FailingConversion platform(platform::SystemPlatform());
    platform.failAt = failAt;
    size_t notifications = 0;
    RunInNewProcess(platform, Policy(), &notifications);
    EXPECT_LE(notifications, 1u);
    const std::optional<std::string> document = layout->ReceivedByRegistration(L"reginfo", 1);
    // Either a document went out, and then it must hold both details, or none did, and then the
    // holder must not be recorded. A recorded holder without a document would make the next run
    // take the registration as done.
    if (document) {
      EXPECT_NE(document->find("key=\"holderName\" value=\"Ann\""), std::string::npos) << *document;
      EXPECT_NE(document->find("key=\"tel\" value=\"555\""), std::string::npos);
    } else {
      EXPECT_NE(layout->RecordValue(L"usercode"), L"E1001") << "recorded without a document";
    }
    // The chosen conversion was never reached, so this run had no failure. With six conversions
    // this happens at `failAt` 7, after six counted points.
    if (platform.conversions < failAt)
      break;
    ++points;
  }
  // Guards against a loop that ends at once and so proves nothing.
  EXPECT_GE(points, 4);
}

// Counts the calls that would find or touch a file, a folder or a library.
class ElsewhereExecutable final : public ForwardingPlatform {
 public:
  explicit ElsewhereExecutable(std::u16string path)
      : ForwardingPlatform(platform::SystemPlatform()), path_(std::move(path)) {}
  int touches = 0;

  // The one answer that is replaced; the overrides below count the call and then pass it on to the
  // real platform.
  platform::Result<std::u16string> ExecutablePath() override { return path_; }
  platform::Result<void> ChangeCurrentDirectory(const std::u16string& directory) override {
    ++touches;
    return ForwardingPlatform::ChangeCurrentDirectory(directory);
  }
  platform::Result<std::unique_ptr<platform::Library>> OpenLibrary(const std::u16string& path) override {
    ++touches;
    return ForwardingPlatform::OpenLibrary(path);
  }
  platform::Result<std::u16string> ReadProfileString(const std::u16string& file,
                                                     const std::u16string& section,
                                                     const std::u16string& key,
                                                     uint32_t capacity) override {
    ++touches;
    return ForwardingPlatform::ReadProfileString(file, section, key, capacity);
  }
  platform::Result<void> WriteProfileString(const std::u16string& file,
                                            const std::u16string& section,
                                            const std::u16string& key,
                                            const std::u16string& value) override {
    ++touches;
    return ForwardingPlatform::WriteProfileString(file, section, key, value);
  }

 private:
  std::u16string path_;
};

TEST_F(CycleOnWine, AnExecutablePathThatNamesNoAgentFolderEndsTheRunWithALine) {
  wchar_t directoryBefore[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, directoryBefore);
  // None of these is a full path: an empty one, a bare name, a relative one, one without a drive,
  // and one relative to the current folder of drive C.
  for (const char16_t* path : {u"", u"agent.exe", u"bin\\agent.exe", u"\\Agent\\agent.exe", u"C:agent.exe"}) {
    SCOPED_TRACE(std::string(path, path + std::char_traits<char16_t>::length(path)));
    ElsewhereExecutable platform(path);
    size_t notifications = 0;
    const std::vector<std::u16string> lines = RunInNewProcess(platform, Policy(), &notifications);
    // The run gets as far as naming its mode, then logs the path it could not use and stops. For
    // the empty path the second line is the lead text alone.
    EXPECT_EQ(lines, (std::vector<std::u16string>{catalogue::kEmployeeNumberMode.format(),
                                                  std::u16string(Lead(catalogue::kNoAgentFolder)) + path}));
    EXPECT_EQ(platform.touches, 0) << "no record, library or current directory";
    EXPECT_EQ(notifications, 0u);
  }
  wchar_t directoryAfter[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, directoryAfter);
  EXPECT_EQ(std::wstring(directoryAfter), std::wstring(directoryBefore));
  // This is where the record would land if an empty folder were simply joined with the rest: in
  // the root of the current drive.
  EXPECT_EQ(GetFileAttributesW(L"\\vesk\\orvel.ini"), INVALID_FILE_ATTRIBUTES);
  // Asks for modules loaded in this process under any path, so a copy still held from an earlier
  // test would show here too.
  EXPECT_EQ(GetModuleHandleW(L"NAXGetUserDll.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleW(L"kelmRegist.dll"), nullptr);
}

TEST_F(CycleOnWine, AWorkerGivenUpOnDuringTheLoadingLineNeverLoadsTheUserLookupLibrary) {
  const std::wstring library = layout->VeskFolder() + L"\\NAXGetUserDll.dll";
  // Makes sure that the check at the end speaks about this call and not about a library loaded
  // earlier.
  ASSERT_EQ(GetModuleHandleW(library.c_str()), nullptr);
  UserLookupLibrary lookup;
  std::atomic<bool> abandoned{false};
  GivingUpBus bus(abandoned);
  // The last argument is asked whether the worker is still wanted. The bus changes the answer
  // while the first line is being written, so it has to be asked again after that line and before
  // the load.
  EXPECT_EQ(lookup.GetEmployeeNumber(platform::SystemPlatform(), bus, [&] { return !abandoned.load(); }),
            std::nullopt);
  // Confirms that the worker really was given up on; without it the test could pass for another
  // reason.
  EXPECT_TRUE(abandoned.load());
  EXPECT_EQ(GetModuleHandleW(library.c_str()), nullptr)
      << "the library was loaded after the worker was given up on";
}

}  // namespace
}  // namespace orvel::reregist
