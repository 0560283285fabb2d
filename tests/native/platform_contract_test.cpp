// The platform interface's contract cases against the native lane's two models of it: the tests' fake
// platform and fleet-sim's simulated machine. The same cases run against the Windows platform in the
// win32 lane (tests/win32/platform_contract_test.cpp).
#include <gtest/gtest.h>

#include "reregist/agent_layout.h"
#include "tests/contracts/contract_world.h"
#include "tests/native/support/fake_platform.h"
#include "tests/native/support/scoped_time_zone.h"
#include "tools/fleet_sim/load_tally.h"
#include "tools/fleet_sim/simulated_machine.h"

namespace orvel::contracts {
namespace {

// Both worlds take the registration library's path from this folder, but FakeWorld also spells it
// out in its own literals, so the two must change together.
constexpr char16_t kAgentFolder[] = u"C:\\Agent";

// Appends one entry per seeded section, in order and without merging: two seeds with the same name
// stay two sections.
platform::native::ProfileFile AsProfileFile(const std::vector<SeedSection>& sections) {
  platform::native::ProfileFile file;
  for (const SeedSection& section : sections)
    file.emplace_back(section.name, section.lines);
  return file;
}

// Only the address matters: it is what the fake library answers for its export. Static storage
// keeps it valid for every world.
int exportTarget = 0;

class FakeWorld final : public ContractWorld {
 public:
  FakeWorld() {
    // Must stay the parent of the paths PathBelowMissingFolder builds.
    fake_.missingDirectories.insert(u"C:\\Missing");
    fake_.libraries[reregist::RegistLibraryPathIn(kAgentFolder)] = {
        {{"CreateRegistInterface", &exportTarget}}};
    // An entry with no exports that carries 193; Libraries() hands out the same path as its last
    // fact. C:\Agent\none.dll is deliberately not entered.
    fake_.libraries[u"C:\\Agent\\readme.txt.dll"] = {{}, 193};
    // Processes() relies on these entries: 1000 is listed, with session 1 and an owner, while
    // 12345 must stay absent. Process 4 has a session but no owner.
    fake_.processes = std::vector<platform::ProcessEntry>{{4, u"System"}, {1000, u"explorer.exe"}};
    fake_.processSessions = {{4, 0}, {1000, 1}};
    fake_.processOwners = {{1000, {u"user1", u"CORP"}}};
  }
  platform::Platform& Platform() override { return fake_; }
  // The counter gives each call a new path and is shared with PathBelowMissingFolder: case1.ini
  // here may be followed by C:\Missing\case2.ini there.
  std::u16string NewProfilePath() override { return u"C:\\Agent\\case" + Number() + u".ini"; }
  std::u16string PathBelowMissingFolder() override { return u"C:\\Missing\\case" + Number() + u".ini"; }
  void SeedProfile(const std::u16string& file, const std::vector<SeedSection>& sections) override {
    // Assignment replaces whatever was seeded for this path before.
    fake_.profiles[file] = AsProfileFile(sections);
  }
  // True means the path was newly marked; a second call for the same path answers false, though it
  // stays marked.
  bool MakeReadOnly(const std::u16string& file) override { return fake_.readOnlyFiles.insert(file).second; }
  LibraryFacts Libraries() override {
    return {reregist::RegistLibraryPathIn(kAgentFolder), "CreateRegistInterface", u"C:\\Agent\\none.dll",
            u"C:\\Agent\\readme.txt.dll"};
  }
  ProcessFacts Processes() override { return {1000, u"explorer.exe", 12345}; }
  testing::FakePlatform& Fake() { return fake_; }

 private:
  std::u16string Number() {
    // Counts from 1. The digits are ASCII, so widening them char by char gives valid UTF-16.
    const std::string n = std::to_string(++files_);
    return std::u16string(n.begin(), n.end());
  }
  testing::FakePlatform fake_;
  int files_ = 0;
};

class SimulatedMachineWorld final : public ContractWorld {
 public:
  platform::Platform& Platform() override { return machine_; }
  std::u16string NewProfilePath() override {
    const std::string n = std::to_string(++files_);
    return std::u16string(kAgentFolder) + u"\\case" + std::u16string(n.begin(), n.end()) + u".ini";
  }
  std::u16string PathBelowMissingFolder() override { return u"C:\\Missing\\case.ini"; }
  void SeedProfile(const std::u16string& file, const std::vector<SeedSection>& sections) override {
    machine_.SetProfileFile(file, AsProfileFile(sections));
  }
  // Marks nothing, and false tells the caller so.
  bool MakeReadOnly(const std::u16string&) override { return false; }
  LibraryFacts Libraries() override {
    return {reregist::RegistLibraryPathIn(kAgentFolder), reregist::kCreateRegistInterfaceExport,
            u"C:\\Agent\\none.dll", std::nullopt};
  }
  // Nothing here seeds a process list, so these facts have to agree with the one the machine
  // itself reports.
  ProcessFacts Processes() override { return {1000, u"explorer.exe", 12345}; }
  fleet::SimulatedMachine& Machine() { return machine_; }

 private:
  // Members are built in declaration order, and machine_ is constructed from outages_ and tally_,
  // so both must stay above it; they are also destroyed after it.
  std::vector<fleet::Outage> outages_;
  fleet::LoadTally tally_{1};
  fleet::SimulatedMachine machine_{0, false, outages_, tally_};
  int files_ = 0;
};

TEST(FakePlatformContract, Profiles) {
  FakeWorld world;
  CheckProfiles(world);
}

TEST(FakePlatformContract, LibrariesAndProcesses) {
  FakeWorld world;
  CheckLibraries(world);
  CheckProcesses(world);
}

TEST(FakePlatformContract, TextInBothSystemCodePages) {
  for (const uint32_t codePage : {936u, 1252u}) {
    SCOPED_TRACE(codePage);
    // A fresh world for each code page, so nothing set under 936 carries over to 1252.
    FakeWorld world;
    world.Fake().SetSystemCodePage(codePage);
    CheckText(world.Platform(), codePage);
  }
}

TEST(FakePlatformContract, ClockThreadsAndDiagnostics) {
  FakeWorld world;
  {
    testing::ScopedTimeZone pacific("PST8PDT");
    CheckClockInPacificTime(world.Platform());
  }
  {
    // POSIX zone strings count hours west of Greenwich as positive, so CST-8 is UTC+8. The
    // separate blocks end one zone before the next begins.
    testing::ScopedTimeZone china("CST-8");
    CheckClockInChinaTime(world.Platform());
  }
  CheckThreads(world.Platform());
  CheckDiagnostics(world.Platform());
}

// The simulated machine models profiles, libraries, processes and its own clock (UTC+8 without daylight
// saving time); its threads and stop events are the simulator's own, not the interface's.
TEST(SimulatedMachineContract, ProfilesLibrariesProcessesAndClock) {
  // One machine serves all four checks, so profiles written by the first are still there for the
  // later ones.
  SimulatedMachineWorld world;
  CheckProfiles(world);
  CheckLibraries(world);
  CheckProcesses(world);
  CheckClockInChinaTime(world.Machine());
}

}  // namespace
}  // namespace orvel::contracts
