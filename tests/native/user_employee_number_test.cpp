// The employee number from the agent's user-lookup library, and the set-once rule of its handle and entry
// point.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "reregist/user_identification.h"
#include "tests/native/support/agent_paths.h"
#include "tests/native/support/capture_bus.h"
#include "tests/native/support/catalogue_text.h"
#include "tests/native/support/fake_platform.h"

namespace orvel::reregist {
namespace {

using testing::Lead;
namespace catalogue = log_lines;

using testing::FakePlatform;

const std::u16string kLibraryPath = testing::kAgentUserLookupLibraryPath;
constexpr const char16_t* kLoading = catalogue::kLoadingUserLibrary.format();
constexpr const char16_t* kLookingUp = catalogue::kResolvingUserExport.format();
// What follows each of them when it failed.
const std::u16string kNotLoaded =
    Lead(catalogue::kFailureCause) + u"LoadLibraryExW 126 The specified module could not be found.";
// Error 127 belongs to the lookup of the entry point, so this cause can follow only after the
// library itself was loaded.
const std::u16string kNotFound =
    Lead(catalogue::kFailureCause) + u"GetProcAddress 127 The specified procedure could not be found.";

// Atomic because two worker threads call an entry point at once in
// `TwoWorkersAtOnceLoadTheLibraryOnce`. The fixture sets it back to 0 before each of its tests.
std::atomic<int> entryCalls{0};

// Copies five characters without a terminator, so reading back "E1001" depends on the caller
// having zeroed the buffer. The answer of -1 must not make the caller discard the number.
int ORVEL_CDECL WritesNumberAndFails(char* buffer) {
  ++entryCalls;
  std::memcpy(buffer, "E1001", 5);
  return -1;
}
int ORVEL_CDECL WritesNothing(char*) {
  ++entryCalls;
  return 0;
}
// Leaves no zero byte in the buffer, so a reader that looked for a terminator would run past its
// end; the length has to be bounded by the capacity.
int ORVEL_CDECL FillsTheWholeBuffer(char* buffer) {
  ++entryCalls;
  std::memset(buffer, '7', kEmployeeNumberCapacity);
  return 1;
}
int ORVEL_CDECL WritesGbk(char* buffer) {
  ++entryCalls;
  std::strcpy(buffer, "\xD5\xC5\xC8\xFD-42");
  return 1;
}

// Builds a library table with the one export the lookup asks for. The table stores untyped
// pointers, hence the cast.
FakePlatform::LibraryTable ExportingEntry(GetCurrentUserFunction entry) {
  return {{{"nax_get_current_user2", reinterpret_cast<void*>(entry)}}};
}

class EmployeeNumberTest : public ::testing::Test {
 protected:
  void SetUp() override { entryCalls = 0; }

  FakePlatform platform;
  testing::CaptureBus bus;
  UserLookupLibrary library;
};

TEST_F(EmployeeNumberTest, ReadsWhatTheEntryPointWrote) {
  const struct {
    const char* what;
    GetCurrentUserFunction entry;
    std::string number;
  } cases[] = {
      {"a number under a failure answer", WritesNumberAndFails, "E1001"},
      {"an empty buffer", WritesNothing, ""},
      {"no terminator", FillsTheWholeBuffer, std::string(kEmployeeNumberCapacity, '7')},
      {"system text passes unchanged", WritesGbk, "\xD5\xC5\xC8\xFD-42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Platform and library hide the fixture's members on purpose: a `UserLookupLibrary` keeps the
    // first entry point it obtains, so a shared one would answer every case with the first
    // function.
    FakePlatform platform;
    platform.libraries[kLibraryPath] = ExportingEntry(c.entry);
    UserLookupLibrary library;
    EXPECT_EQ(library.GetEmployeeNumber(platform, bus), c.number);
  }
}

TEST_F(EmployeeNumberTest, LoadsTheLibraryFromTheAgentsVeskFolderOnce) {
  // Moves the agent to a folder with a blank in its name; the library must be sought in "vesk"
  // below that executable's folder.
  platform.executablePath = u"D:\\Vesk Agent\\bin\\agent.exe";
  const std::u16string path = u"D:\\Vesk Agent\\bin\\vesk\\NAXGetUserDll.dll";
  platform.libraries[path] = ExportingEntry(WritesNumberAndFails);
  for (int cycle = 0; cycle < 3; ++cycle)
    EXPECT_EQ(library.GetEmployeeNumber(platform, bus), "E1001");
  // Loading happens once, but the entry point is called in each of the three cycles, so a changed
  // user would be noticed.
  EXPECT_EQ(platform.loadCounts[path], 1);
  EXPECT_EQ(entryCalls, 3);
  EXPECT_EQ(bus.Texts(), (std::vector<std::u16string>{kLoading, kLookingUp})) << "later calls log nothing";
  for (const testing::LoggedLine& line : bus.Lines()) {
    EXPECT_EQ(line.level, kDetailLevel);
    EXPECT_EQ(line.file, ".\\reregist\\user_identification.cpp");
  }
}

TEST_F(EmployeeNumberTest, AMissingLibraryIsRetriedWithItsLogLine) {
  EXPECT_EQ(library.GetEmployeeNumber(platform, bus), std::nullopt);
  EXPECT_EQ(library.GetEmployeeNumber(platform, bus), std::nullopt);
  // A failure is not remembered: each call tries again and logs both the attempt and its cause.
  EXPECT_EQ(bus.Texts(), (std::vector<std::u16string>{kLoading, kNotLoaded, kLoading, kNotLoaded}));

  platform.libraries[kLibraryPath] = ExportingEntry(WritesNumberAndFails);
  EXPECT_EQ(library.GetEmployeeNumber(platform, bus), "E1001");
  EXPECT_EQ(library.GetEmployeeNumber(platform, bus), "E1001");
  // The third call finds the library and adds the two success lines; the fourth adds nothing.
  EXPECT_EQ(bus.Texts(),
            (std::vector<std::u16string>{kLoading, kNotLoaded, kLoading, kNotLoaded, kLoading, kLookingUp}));
  // The fake counts successful loads, so the two failed attempts before do not show here.
  EXPECT_EQ(platform.loadCounts[kLibraryPath], 1);
}

TEST_F(EmployeeNumberTest, AMissingEntryPointIsLookedUpAgainWithoutReloading) {
  // The library loads but exports a similar name without the trailing "2", so the lookup of the
  // wanted name fails.
  platform.libraries[kLibraryPath] = FakePlatform::LibraryTable{{{"nax_get_current_user", nullptr}}};
  EXPECT_EQ(library.GetEmployeeNumber(platform, bus), std::nullopt);
  EXPECT_EQ(library.GetEmployeeNumber(platform, bus), std::nullopt);
  // The loading line appears once because the handle is kept; just the lookup of the entry point
  // is repeated on the second call.
  EXPECT_EQ(bus.Texts(),
            (std::vector<std::u16string>{kLoading, kLookingUp, kNotFound, kLookingUp, kNotFound}));
  EXPECT_EQ(platform.loadCounts[kLibraryPath], 1);
  EXPECT_EQ(platform.unloadCounts[kLibraryPath], 0) << "the library stays loaded";
  EXPECT_EQ(entryCalls, 0);
}

TEST_F(EmployeeNumberTest, TwoWorkersAtOnceLoadTheLibraryOnce) {
  platform.libraries[kLibraryPath] = ExportingEntry(WritesNumberAndFails);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    // A fresh bus and library for each round bring back the unloaded state, so the race for the
    // first load is run 50 times. The platform is shared and adds up the loads.
    testing::CaptureBus bus;
    UserLookupLibrary library;
    std::atomic<int> ready{0};
    std::optional<std::string> numbers[2];
    std::vector<std::thread> workers;
    for (auto& number : numbers) {
      workers.emplace_back([&] {
        ++ready;
        // Holds each worker until both have started, so that their calls overlap as closely as
        // possible.
        while (ready < 2)
          std::this_thread::yield();
        number = library.GetEmployeeNumber(platform, bus);
      });
    }
    for (std::thread& worker : workers)
      worker.join();
    EXPECT_EQ(numbers[0], "E1001");
    EXPECT_EQ(numbers[1], "E1001");
    // One pair of lines for two callers: the second worker uses what the first obtained instead of
    // loading again.
    EXPECT_EQ(bus.Texts(), (std::vector<std::u16string>{kLoading, kLookingUp}));
  }
  EXPECT_EQ(platform.loadCounts[kLibraryPath], 50) << "one load for each library holder";
}

// The free function works on one library shared by the whole process. The first worker therefore
// sees the two lines only if nothing else in this process has called it successfully before.
TEST(UserLookupLibraryOfTheProcess, KeepsWhatItObtainedForEveryLaterCaller) {
  FakePlatform platform;
  platform.libraries[kLibraryPath] = ExportingEntry(WritesNumberAndFails);
  testing::CaptureBus firstWorker;
  testing::CaptureBus secondWorker;
  EXPECT_EQ(GetEmployeeNumber(platform, firstWorker), "E1001");
  EXPECT_EQ(GetEmployeeNumber(platform, secondWorker), "E1001");
  EXPECT_EQ(firstWorker.Texts(), (std::vector<std::u16string>{kLoading, kLookingUp}));
  // The second worker's bus is not touched at all, since handle and entry point are already set.
  EXPECT_EQ(secondWorker.CallCount(), 0u);
  EXPECT_EQ(platform.loadCounts[kLibraryPath], 1);
}

}  // namespace
}  // namespace orvel::reregist
