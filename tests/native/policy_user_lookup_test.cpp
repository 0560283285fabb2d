// The process-wide user-lookup library as policy objects and their workers reach it: what one object's
// worker obtained serves the next object after the first is gone, and a worker that close gave up on makes
// no call into the library any more.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>

#include "plugin/domainfun.h"
#include "tests/native/support/agent_paths.h"
#include "tests/native/support/capture_bus.h"
#include "tests/native/support/catalogue_text.h"
#include "tests/native/support/fake_platform.h"
#include "tests/native/support/policy_worker_harness.h"
#include "tools/host_support/scripted_message.h"

namespace orvel {
namespace {

using testing::Lead;
namespace catalogue = log_lines;

using sim::MessageBuilder;
using sim::ScriptedMessage;
using testing::Eventually;
using testing::FakePlatform;
using State = Cdomainfun::WorkerState;

// Drives Cdomainfun objects with scripted Execute and Close messages while their workers ask one
// shared UserLookupLibrary for the employee number. A case makes the fake platform and the library
// first and passes both to its objects, so what was loaded can outlast the object whose worker
// loaded it. Answers travel from the worker to the test thread under a mutex or behind signals.
// The checks then compare the answers, the log lines of the look-up source and the platform's load
// counts.
const std::u16string kLibraryPath = testing::kAgentUserLookupLibraryPath;
const std::u16string kLoading = catalogue::kLoadingUserLibrary.format();
const std::u16string kLookingUp = catalogue::kResolvingUserExport.format();
const std::u16string kNotFound =
    Lead(catalogue::kFailureCause) + u"GetProcAddress 127 The specified procedure could not be found.";
// Compared with the source stored in a captured line. If it differed, LookupLines would come back
// empty and the cases that expect lines would fail.
constexpr char kLookupSource[] = ".\\reregist\\user_identification.cpp";

// Atomic because the entry point runs on a worker while the test thread resets the count between
// cases.
std::atomic<int> entryCalls{0};

// Copies five characters and no terminating NUL, so the caller has to find the end of the text
// itself, for instance by clearing the buffer beforehand.
int ORVEL_CDECL WritesNumber(char* buffer) {
  ++entryCalls;
  std::memcpy(buffer, "E1001", 5);
  return 1;
}

FakePlatform::LibraryTable WithEntry() {
  return {{{"nax_get_current_user2", reinterpret_cast<void*>(&WritesNumber)}}};
}
// The library loads but its export name lacks the final "2", so the look-up ends in error 127. The
// same function stands behind the name, so a look-up that settled for the shorter name would show
// up as a number.
FakePlatform::LibraryTable WithoutEntry() {
  return {{{"nax_get_current_user", reinterpret_cast<void*>(&WritesNumber)}}};
}

ScriptedMessage Execute() {
  return ScriptedMessage(MessageBuilder::Execute().Parameter(u"cycleTime", u"60").Script());
}

// The lines the user-lookup library wrote on `bus`.
std::vector<std::u16string> LookupLines(testing::CaptureBus& bus) {
  std::vector<std::u16string> texts;
  for (const testing::LoggedLine& line : bus.Lines()) {
    // The bus takes lines from other sources too, so the source file is what tells the library's
    // lines apart.
    if (line.file == kLookupSource)
      texts.push_back(line.text);
  }
  return texts;
}

// A cycle that asks for the employee number once per run and keeps the answers.
class NumberCycle {
 public:
  // The returned function captures `this`, so the NumberCycle has to outlive any worker that may
  // still run it.
  CycleFunction Function() {
    return [this](const policy::PolicySettings&, reregist::CycleServices& services) {
      const std::optional<std::string> number =
          services.state.userLookup.GetEmployeeNumber(services.platform, services.bus);
      // Taken after the look-up has returned, so a waiting test thread is not held off while the
      // library works.
      std::lock_guard<std::mutex> lock(mutex_);
      numbers_.push_back(number);
      changed_.notify_all();
    };
  }
  // The outer optional is empty when no run answered in time; the inner one is empty when a run
  // answered without a number. Merging the two would let a worker that never ran pass for a failed
  // look-up.
  std::optional<std::optional<std::string>> AwaitNumber() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, testing::kGenerousWait, [&] { return !numbers_.empty(); }))
      return std::nullopt;
    return numbers_.front();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<std::string>> numbers_;
};

// Two objects run one after the other on the same platform and library. Without the export the
// second repeats the look-up but not the load; with it the second logs nothing, because the entry
// point is already held.
TEST(PolicyUserLookup, TheNextObjectUsesWhatTheFirstObtainedAfterTheFirstIsGone) {
  const struct {
    const char* what;
    FakePlatform::LibraryTable library;
    std::optional<std::string> number;
    std::vector<std::u16string> firstLines;
    std::vector<std::u16string> secondLines;
  } cases[] = {
      {"library without its export: the second looks up again",
       WithoutEntry(),
       std::nullopt,
       {kLoading, kLookingUp, kNotFound},
       {kLookingUp, kNotFound}},
      {"library with its export: the second gets the number",
       WithEntry(),
       "E1001",
       {kLoading, kLookingUp},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    platform.libraries[kLibraryPath] = c.library;
    // Declared outside the object loop so that both objects meet the same load state, and after
    // the platform so that it is destroyed before it.
    reregist::UserLookupLibrary lookup;  // plays the process's library
    std::vector<std::u16string> lines[2];
    for (std::vector<std::u16string>& objectLines : lines) {
      // A new bus and cycle for each object keep the two sets of lines apart. Both are declared
      // before the object is made and leave scope after its Release.
      testing::CaptureBus bus;
      NumberCycle cycle;
      auto* object = new Cdomainfun(platform, bus, cycle.Function(), lookup);
      ScriptedMessage execute = Execute();
      object->HandleMessage(execute.AsHostMessage());
      // The expected value is wrapped on purpose: for the missing export it is a filled outer
      // optional holding nullopt, which differs from a wait that ran out.
      EXPECT_EQ(cycle.AwaitNumber(), std::optional<std::optional<std::string>>(c.number));
      ScriptedMessage close(MessageBuilder::Close().Script());
      object->HandleMessage(close.AsHostMessage());
      EXPECT_EQ(object->Release(), 0) << "the object and its task are gone before the next one starts";
      // Read after the Release, so lines written while the object was closing are included.
      objectLines = LookupLines(bus);
    }
    EXPECT_EQ(lines[0], c.firstLines);
    EXPECT_EQ(lines[1], c.secondLines);
    EXPECT_EQ(platform.loadCounts[kLibraryPath], 1) << "loaded once for the process";
    EXPECT_EQ(platform.unloadCounts[kLibraryPath], 0) << "kept after both objects are gone";
  }
}

// Asks for the number in its first run, stays there until the test lets it go, then asks again and notes
// what that reached. Later runs ask once.
class StuckNumberCycle {
 public:
  StuckNumberCycle(FakePlatform& platform, testing::CaptureBus& bus) : platform_(platform), bus_(bus) {}

  CycleFunction Function() {
    return [this](const policy::PolicySettings&, reregist::CycleServices& services) { Run(services); };
  }
  bool AwaitStuck() { return stuck_.Await(); }
  void LetGo() { letGo_.Raise(); }
  bool AwaitDone() { return done_.Await(); }
  // Gives "no such run" for an index past the end, because nullopt is already a real answer: a run
  // that got no number.
  std::optional<std::string> Number(size_t run) {
    std::lock_guard<std::mutex> lock(mutex_);
    return run < numbers_.size() ? numbers_[run] : std::optional<std::string>("no such run");
  }
  size_t Runs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return numbers_.size();
  }

  // What the late call reached.
  int platformCalls = -1;
  // These start values are ones the expectations refuse (0 and nullopt are wanted), so results
  // that were not filled in cannot pass. This one is unsigned, hence 1 where its neighbours use
  // -1.
  size_t busCalls = 1;
  int entryCallsDuring = -1;
  std::optional<std::string> lateNumber = "unset";

 private:
  // The first run parks between its two look-ups, so the test can close the object meanwhile. The
  // second look-up is measured by differences in the platform, bus and entry-point counters, which
  // leaves out whatever was counted before it.
  void Run(reregist::CycleServices& services) {
    const std::optional<std::string> number =
        services.state.userLookup.GetEmployeeNumber(services.platform, services.bus);
    bool first = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      numbers_.push_back(number);
      // Decided under the same lock as the append, so one run alone counts as the first. Later
      // runs return early and leave the late results untouched.
      first = numbers_.size() == 1;
    }
    if (!first)
      return;
    stuck_.Raise();
    letGo_.Await();
    const int platformBefore = platform_.calls.load();
    const size_t busBefore = bus_.CallCount();
    const int entryBefore = entryCalls.load();
    const std::optional<std::string> late =
        services.state.userLookup.GetEmployeeNumber(services.platform, services.bus);
    platformCalls = platform_.calls.load() - platformBefore;
    busCalls = bus_.CallCount() - busBefore;
    entryCallsDuring = entryCalls.load() - entryBefore;
    lateNumber = late;
    // Raised after the results are stored: the test reads those plain fields without the mutex,
    // once AwaitDone has returned.
    done_.Raise();
  }

  FakePlatform& platform_;
  testing::CaptureBus& bus_;
  std::mutex mutex_;
  std::vector<std::optional<std::string>> numbers_;
  testing::Signal stuck_;
  testing::Signal letGo_;
  testing::Signal done_;
};

// Closes an object while its worker is parked, lets the worker ask again and expects no answer and
// no calls. The two cases differ in whether the entry point was already held, since a guard on
// loading alone would still let a held entry point be called.
TEST(PolicyUserLookup, AnAbandonedWorkerMakesNoCallIntoTheLibrary) {
  const struct {
    const char* what;
    bool libraryAtFirst;
    std::optional<std::string> firstNumber;
    std::vector<std::u16string> laterWorkerLines;
  } cases[] = {
      {"with the entry point obtained before it was abandoned", true, "E1001", {}},
      {"with the library not loaded yet", false, std::nullopt, {kLoading, kLookingUp}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    entryCalls = 0;
    FakePlatform platform;
    if (c.libraryAtFirst)
      platform.libraries[kLibraryPath] = WithEntry();
    testing::CaptureBus bus;
    reregist::UserLookupLibrary lookup;
    StuckNumberCycle stuck(platform, bus);
    // Tracks copies of the cycle function, so the test can tell when the abandoned worker has let
    // go of its own.
    testing::CycleCopies copies;
    auto* object = new Cdomainfun(platform, bus, copies.Track(stuck.Function()), lookup);
    ScriptedMessage execute = Execute();
    object->HandleMessage(execute.AsHostMessage());
    ASSERT_TRUE(stuck.AwaitStuck());
    EXPECT_EQ(stuck.Number(0), c.firstNumber);
    ScriptedMessage close(MessageBuilder::Close().Script());
    object->HandleMessage(close.AsHostMessage());  // gives up on the stuck worker after 3000 ms
    // Idle although the first worker is still parked in its run: the object has stopped counting
    // it.
    ASSERT_EQ(object->CurrentWorkerState(), State::kIdle);

    // The library is in place now, so only the guard can keep the late call from loading it.
    {
      auto lock = platform.Lock();
      platform.libraries[kLibraryPath] = WithEntry();
    }
    stuck.LetGo();
    ASSERT_TRUE(stuck.AwaitDone());
    EXPECT_EQ(stuck.lateNumber, std::nullopt);
    EXPECT_EQ(stuck.entryCallsDuring, 0) << "the entry point was not called";
    EXPECT_EQ(stuck.platformCalls, 0) << "no load, no look-up";
    EXPECT_EQ(stuck.busCalls, 0u);

    // A later worker of the same object is not silenced with it and reaches the library.
    const size_t linesBefore = bus.Lines().size();
    object->HandleMessage(execute.AsHostMessage());
    // The number is appended after the look-up returns, so the second worker's look-up lines are
    // on the bus once the count reaches 2.
    ASSERT_TRUE(Eventually([&] { return stuck.Runs() == 2; }));
    EXPECT_EQ(stuck.Number(1), "E1001");
    std::vector<std::u16string> laterLines;
    const std::vector<testing::LoggedLine> lines = bus.Lines();
    // Starts behind the lines present before the second Execute, so the first worker's loading
    // lines are not counted again.
    for (size_t i = linesBefore; i < lines.size(); ++i) {
      if (lines[i].file == kLookupSource)
        laterLines.push_back(lines[i].text);
    }
    EXPECT_EQ(laterLines, c.laterWorkerLines);
    // One load in both cases: before the close in the first, by the later worker in the second.
    EXPECT_EQ(platform.loadCounts[kLibraryPath], 1);

    EXPECT_EQ(object->Release(), 0);
    // The function copies point to `stuck`, which in turn refers to the platform and the bus, so
    // they have to be gone before these locals are destroyed.
    ASSERT_TRUE(Eventually([&] { return copies.AllGone(); }));
  }
}

}  // namespace
}  // namespace orvel
