#include "bench/win32/cycle_figures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/win32/process_counters.h"
#include "host/host_bus.h"
#include "reregist/cycle.h"
#include "reregist/record_file.h"

namespace orvel::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Saw compares these with the complete format text, so a reworded log line in the cycle makes the
// figures report failure.
constexpr char16_t kUnchangedLine[] = u"域信息重新注册策略-获取员工name和本地记录的一样";
constexpr char16_t kRegisteredLine[] = u"域信息重新注册策略-重新注册成功";

// Counts the cycle's lines and keeps the last one's format: the cycle's cost without a host's log store.
class CountingBus final : public HostBus {
 public:
  // Every overload keeps the format alone and drops the arguments, so a line can be recognised
  // whatever account or number it carries.
  void Log(SourceLine, uint32_t, const char16_t* format) override { Keep(format); }
  void Log(SourceLine, uint32_t, const char16_t* format, const std::u16string&) override { Keep(format); }
  void Log(SourceLine, uint32_t, const char16_t* format, const std::u16string&, int32_t) override {
    Keep(format);
  }
  int32_t Notify(int32_t, int32_t, void*, int32_t) override {
    ++notifications;
    return 0;
  }

  // Answers for the cycles since the last Forget, which is why the measuring loops call Forget
  // before each cycle.
  bool Saw(const char16_t* line) const { return lines.end() != std::find(lines.begin(), lines.end(), line); }
  // Leaves `notifications` alone: that count runs over the bus's whole life, and callers compare
  // it with zero or with an earlier reading.
  void Forget() { lines.clear(); }

  std::vector<std::u16string> lines;
  long notifications = 0;

 private:
  void Keep(const char16_t* format) { lines.emplace_back(format); }
};

// Only the checksum varies between calls, so two policies made here differ in nothing else that
// could change the cycle's path.
policy::PolicySettings DomainAccountPolicy(const char16_t* crc) {
  policy::PolicySettings settings;
  settings.policyId = u"bench";
  settings.policyCrc = crc;
  settings.policyEnabled = true;
  settings.cycleTime = u"60";
  settings.forceTime = u"520";
  settings.registType = u"1";
  settings.sendOrg = settings.sendName = settings.sendWorkId = settings.sendTel = settings.sendMail = u"1";
  return settings;
}

// The record as a registration of `account` under `crc` just now leaves it.
void WriteRegisteredRecord(platform::Platform& platform, const std::u16string& account, const char16_t* crc) {
  // A bus of its own, so lines logged while preparing the record cannot be mistaken for lines of a
  // measured cycle.
  CountingBus quiet;
  reregist::RecordFile record(platform, quiet);
  record.Clear();
  record.WriteValue(u"crc", crc);
  record.WriteValue(u"name", account);
  record.WriteValue(u"time", record.FormatRecordTime());
}

// What an unchanged cycle must ask the system for, at the least. Answers how many explorer.exe owners
// were found, so that the work cannot be left out.
int BarePlatformCalls(platform::Platform& platform, const std::u16string& recordFile, const char16_t* crc) {
  // The sum also takes in each non-empty profile value: one console explorer.exe with a readable
  // owner and a complete record give 1 + 3 = 4.
  int owners = 0;
  const auto snapshot = platform.ProcessSnapshot();
  const uint32_t console = platform.ActiveConsoleSession();
  if (snapshot) {
    for (const platform::ProcessEntry& entry : *snapshot) {
      // A process whose session cannot be read is passed over like one in another session, so the
      // costlier owner lookup is made just for the console user's shell.
      const auto session = platform.SessionOfProcess(entry.processId);
      if (!session || *session != console || entry.executableName != u"explorer.exe")
        continue;
      if (const auto owner = platform.ProcessOwner(entry.processId))
        owners += platform.FromWide(owner->name.c_str(), platform::CodePage::kSystem).ok() ? 1 : 0;
    }
  }
  for (const char16_t* key : {u"crc", u"name", u"time"})
    owners += platform.ReadProfileString(recordFile, u"SYSTEM", key, reregist::kRecordValueCapacity)
                      .value_or(std::u16string())
                      .empty()
                  ? 0
                  : 1;
  // Writes back the checksum the record already holds, so the next round's cycles still find it
  // unchanged.
  platform.WriteProfileString(recordFile, u"SYSTEM", u"crc", crc);
  return owners;
}

// Takes the mean over a batch: 50 ms for 200 cycles gives 250 µs. `count` must not be zero.
double MicrosecondsPer(Clock::duration elapsed, int count) {
  return std::chrono::duration<double, std::micro>(elapsed).count() / count;
}

void PrintSample(int cycles, const ProcessCounters& counters) {
  std::printf("  %6d cycles: %4u handles (%u by GetProcessHandleCount), %llu KiB committed\n", cycles,
              counters.openHandles, counters.handles,
              static_cast<unsigned long long>(counters.pagefileBytes / 1024));
}

// The counters are made signed before subtracting, so a drop prints as one: 210 handles falling to
// 205 gives -5, where unsigned arithmetic would wrap. The memory difference is divided afterwards,
// dropping any part below 1 KiB.
void PrintGrowth(const char* name, int cycles, const ProcessCounters& before, const ProcessCounters& after) {
  std::printf(
      "%s handles %+ld committed_kib %+lld over %d cycles\n", name,
      static_cast<long>(after.openHandles) - static_cast<long>(before.openHandles),
      (static_cast<long long>(after.pagefileBytes) - static_cast<long long>(before.pagefileBytes)) / 1024,
      cycles);
}

// Sorts its own copy, leaving the caller's rounds in order. With 11 rounds it picks index 5, the
// true middle; `values` must not be empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

bool MeasureUnchangedCycle(platform::Platform& platform,
                           const BenchAgent& agent,
                           const std::u16string& account) {
  constexpr const char16_t* crc = u"bench-unchanged";
  constexpr int kRounds = 11;
  constexpr int kPerRound = 200;
  WriteRegisteredRecord(platform, account, crc);
  const policy::PolicySettings settings = DomainAccountPolicy(crc);
  CountingBus bus;
  reregist::UserLookupLibrary userLookup;
  reregist::ProcessRecordMemory recordMemory;
  reregist::CycleState state(userLookup, recordMemory);
  reregist::CycleServices services{platform, bus, state};

  std::vector<double> cycle;
  std::vector<double> bare;
  int found = 0;
  for (int round = 0; round < kRounds; ++round) {
    const Clock::time_point cycleStart = Clock::now();
    for (int i = 0; i < kPerRound; ++i) {
      bus.Forget();
      reregist::RunReRegistCycle(settings, services);
    }
    cycle.push_back(MicrosecondsPer(Clock::now() - cycleStart, kPerRound));
    if (!bus.Saw(kUnchangedLine) || bus.notifications != 0) {
      std::printf("unchanged_cycle: FAILED, the cycle did not find the identity unchanged\n");
      return false;
    }
    const Clock::time_point bareStart = Clock::now();
    for (int i = 0; i < kPerRound; ++i)
      found += BarePlatformCalls(platform, agent.recordFile, crc);
    bare.push_back(MicrosecondsPer(Clock::now() - bareStart, kPerRound));
  }
  const double cycleUs = Median(cycle);
  const double bareUs = Median(bare);
  std::printf("unchanged_cycle_us %.1f (median of %d rounds of %d; %zu log lines per cycle)\n", cycleUs,
              kRounds, kPerRound, bus.lines.size());
  std::printf(
      "bare_platform_calls_us %.1f (process walk, token lookup, 3 profile reads, 1 profile write; %d "
      "answers)\n",
      bareUs, found);
  std::printf("unchanged_cycle_to_bare_ratio %.2f\n", cycleUs / bareUs);
  return found > 0;
}

bool MeasureGrowth(platform::Platform& platform,
                   const BenchAgent& agent,
                   const std::u16string& account,
                   int unchanged,
                   int full) {
  constexpr const char16_t* crc = u"bench-growth";
  WriteRegisteredRecord(platform, account, crc);
  CountingBus bus;
  reregist::UserLookupLibrary userLookup;
  reregist::ProcessRecordMemory recordMemory;
  reregist::CycleState state(userLookup, recordMemory);
  reregist::CycleServices services{platform, bus, state};

  const policy::PolicySettings settings = DomainAccountPolicy(crc);
  for (int i = 0; i < 100; ++i)
    reregist::RunReRegistCycle(settings, services);
  const ProcessCounters start = ReadProcessCounters();
  std::printf("growth of unchanged cycles, after each 1000:\n");
  PrintSample(0, start);
  for (int i = 1; i <= unchanged; ++i) {
    bus.Forget();
    reregist::RunReRegistCycle(settings, services);
    if (i % 1000 == 0)
      PrintSample(i, ReadProcessCounters());
  }
  if (!bus.Saw(kUnchangedLine))
    return false;
  PrintGrowth("growth_unchanged", unchanged, start, ReadProcessCounters());

  // Full cycles: the registration double answers one user and accepts every document; the checksum
  // alternates, so each cycle clears the record and registers again.
  ScriptRegistration(agent, u"answer", u"{\"user\":[{\"name\":\"Bench\",\"tel\":\"1\",\"email\":\"b@x\"}]}");
  ScriptRegistration(agent, u"accept", u"1");
  const policy::PolicySettings first = DomainAccountPolicy(u"bench-a");
  const policy::PolicySettings second = DomainAccountPolicy(u"bench-b");
  long alternation = 0;
  for (int i = 0; i < 20; ++i)
    reregist::RunReRegistCycle(++alternation % 2 == 0 ? first : second, services);
  ForgetReceived(agent);
  const ProcessCounters beforeFull = ReadProcessCounters();
  const long notificationsBefore = bus.notifications;
  long registrations = 0;
  const Clock::time_point fullStart = Clock::now();
  std::printf("growth of full cycles, after each 100:\n");
  PrintSample(0, beforeFull);
  for (int i = 1; i <= full; ++i) {
    bus.Forget();
    reregist::RunReRegistCycle(++alternation % 2 == 0 ? first : second, services);
    registrations += bus.Saw(kRegisteredLine) ? 1 : 0;
    if (i % 100 == 0) {
      // The double keeps one file per thing received; a folder of thousands slows the double, not us.
      ForgetReceived(agent);
      PrintSample(i, ReadProcessCounters());
    }
  }
  const double fullUs = MicrosecondsPer(Clock::now() - fullStart, full);
  PrintGrowth("growth_full", full, beforeFull, ReadProcessCounters());
  std::printf(
      "full_cycle_us %.0f (request, RegInfo hand-over and record write; includes the double's own file "
      "writes)\n",
      fullUs);
  const bool registered = registrations == full && bus.notifications - notificationsBefore == full;
  if (!registered)
    std::printf("growth_full: FAILED, %ld of %d cycles registered\n", registrations, full);
  return registered;
}

}  // namespace orvel::bench
