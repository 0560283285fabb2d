// One simulated endpoint as the plug-in sees it through its platform: an agent installed in C:\Agent, a
// console user who owns explorer.exe (and whom the user-lookup library reports), the record file, a clock
// that only the simulator moves, and the agent's two libraries: the registration library, whose server
// answers every request successfully with the user's details, at once or after a delay that holds the
// worker, except while it is down (an outage: a failed status at once and no answer), and the user-lookup
// library.
//
// The libraries' exports are plain C functions, as the agent's are: they reach the machine through the
// calling thread's current machine (`MachineScope`). The system code page is UTF-8 (65001): identities and
// answers are ASCII, and the conversions then need no shared converter.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/host_bus.h"
#include "platform/native/native_platform.h"
#include "platform/native/profile_model.h"
#include "reregist/regist_interface.h"
#include "tools/fleet_sim/fleet_options.h"
#include "tools/fleet_sim/load_tally.h"

namespace orvel::fleet {

// The host's bus on a simulated endpoint: it drops every line and takes every notification.
class QuietBus final : public HostBus {
 public:
  void Log(SourceLine, uint32_t, const char16_t*) override {}
  void Log(SourceLine, uint32_t, const char16_t*, const std::u16string&) override {}
  void Log(SourceLine, uint32_t, const char16_t*, const std::u16string&, int32_t) override {}
  int32_t Notify(int32_t, int32_t, void*, int32_t) override { return 0; }
};

// 2027-01-04 09:00:00 in the simulated zone, a Monday morning: when the push begins.
int64_t PushStartMoment();

class SimulatedMachine final : public platform::native::NativePlatform {
 public:
  // In the employee-number mode the server answers one user object, else an array of one; the server's
  // requests and deliveries are counted into `tally`. The server is down during `outages`.
  SimulatedMachine(int64_t endpointIndex,
                   bool employeeNumberMode,
                   const std::vector<Outage>& outages,
                   LoadTally& tally);
  SimulatedMachine(const SimulatedMachine&) = delete;
  SimulatedMachine& operator=(const SimulatedMachine&) = delete;

  int64_t NowMs() const { return nowMs_; }
  void SetNowMs(int64_t nowMs) { nowMs_ = nowMs; }
  // Another person starts using the machine.
  void ChangeUser() { ++userGeneration_; }
  // From now on every write of a profile file is refused, as a read-only record refuses it.
  void RefuseProfileWrites() { writesRefused_ = true; }
  std::u16string CurrentUser() const;
  HostBus& Bus() { return bus_; }
  // While set, a request that the server answers holds the worker in `hold`, which moves the clock on to
  // the answer, or to where the wait for it ended, and says how the request ended; while empty, the answer
  // comes at once.
  void HoldRequestsIn(std::function<RequestOutcome()> hold) { holdRequest_ = std::move(hold); }
  LoadTally& Tally() { return tally_; }

  // The value of `key` in the record's section "SYSTEM", empty when absent (for the tests).
  std::u16string RecordValue(const std::u16string& key) const;
  // Makes the profile file at `path` hold `file` (for the tests).
  void SetProfileFile(const std::u16string& path, platform::native::ProfileFile file);

  platform::Result<std::u16string> ExecutablePath() override;
  platform::Result<void> ChangeCurrentDirectory(const std::u16string& directory) override;
  platform::Result<std::unique_ptr<platform::Library>> OpenLibrary(const std::u16string& path) override;
  platform::Result<std::u16string> ReadProfileString(const std::u16string& file,
                                                     const std::u16string& section,
                                                     const std::u16string& key,
                                                     uint32_t capacity) override;
  platform::Result<void> WriteProfileString(const std::u16string& file,
                                            const std::u16string& section,
                                            const std::u16string& key,
                                            const std::u16string& value) override;
  platform::Result<void> WriteProfileSection(const std::u16string& file,
                                             const std::u16string& section,
                                             const std::vector<platform::ProfileEntry>& entries) override;
  platform::Result<void> RemoveProfileSection(const std::u16string& file,
                                              const std::u16string& section) override;
  platform::Result<std::vector<std::u16string>> ProfileSectionNames(const std::u16string& file) override;
  platform::Result<std::vector<platform::ProcessEntry>> ProcessSnapshot() override;
  uint32_t ActiveConsoleSession() override;
  platform::Result<uint32_t> SessionOfProcess(uint32_t processId) override;
  platform::Result<platform::AccountName> ProcessOwner(uint32_t processId) override;
  int64_t Now() override;
  platform::Result<platform::LocalDateTime> ToLocalTime(int64_t moment) override;
  // The simulator runs each worker's loop itself and hands it its stop event: none of these is used.
  platform::Result<std::unique_ptr<platform::Thread>> StartThread(std::function<void()> body) override;
  platform::Result<std::unique_ptr<platform::StopEvent>> CreateStopEvent() override;
  void DebugOutput(const char* text) override;

 private:
  friend class MachineScope;
  friend struct MachineExports;

  class Registration final : public reregist::RegistInterface {
   public:
    explicit Registration(SimulatedMachine& machine) : machine_(machine) {}
    void ReservedSlot0() override {}
    void ReservedSlot1() override {}
    void ReservedSlot2() override {}
    int32_t SendRequest(const char* code,
                        const char* subCode,
                        char** answer,
                        int32_t* value,
                        const char* request) override;

   private:
    SimulatedMachine& machine_;
    std::string answer_;
  };

  std::string AnswerForCurrentUser() const;
  std::string EmployeeNumber() const;
  bool ServerDown() const;

  const int64_t endpointIndex_;
  const bool employeeNumberMode_;
  const std::vector<Outage>& outages_;
  LoadTally& tally_;
  int64_t nowMs_ = 0;
  int userGeneration_ = 0;
  bool writesRefused_ = false;
  std::function<RequestOutcome()> holdRequest_;
  std::map<std::u16string, platform::native::ProfileFile> profiles_;  // by full path
  Registration registration_{*this};
  QuietBus bus_;
};

// Makes `machine` the one whose libraries the calling thread's plug-in code talks to, for the scope's life.
class MachineScope {
 public:
  explicit MachineScope(SimulatedMachine& machine);
  ~MachineScope();
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  SimulatedMachine* previous_;
};

}  // namespace orvel::fleet
