// The fleet simulator counts what the plug-in's own cycle asks of the server: small fleets whose request
// counts follow by hand from the record's rules, the simulated zone's calendar, and the command line.
#include <gtest/gtest.h>

#include <numeric>
#include <sstream>

#include "tools/fleet_sim/endpoint_events.h"
#include "tools/fleet_sim/fixed_zone.h"
#include "tools/fleet_sim/fleet_options.h"
#include "tools/fleet_sim/fleet_report.h"
#include "tools/fleet_sim/fleet_run.h"
#include "tools/fleet_sim/simulated_machine.h"

namespace orvel::fleet {
namespace {

constexpr int64_t kMinutesPerDay = 1440;

// A fleet whose endpoints all get their first execute within the push's first second (09:00:00 local),
// with no churn: every cycle then falls on the full hour.
FleetOptions QuietFleet(int64_t endpoints, int32_t days, const std::string& forceTime) {
  FleetOptions options;
  options.endpoints = endpoints;
  options.days = days;
  options.cycleMinutes = 60;
  options.forceTime = forceTime;
  options.pushWindowSeconds = 1;
  options.churn = 0;
  return options;
}

uint64_t RequestsIn(const LoadTally& tally, int64_t firstMinute, int64_t endMinute) {
  return std::accumulate(tally.requestsPerMinute.begin() + firstMinute,
                         tally.requestsPerMinute.begin() + endMinute, uint64_t{0});
}

// Minutes since the push (09:00 on day 0) of hh:00 local on day `day`.
int64_t MinuteOf(int day, int hour) {
  return day * kMinutesPerDay + (hour - 9) * 60;
}

// Three endpoints over ten days, forcetime 1, a policy change pushed on day 9 at 09:00:
//   - day 0, 09:00: the first cycle finds no record and registers each endpoint: 3;
//   - the records are dated day 0 and expire at local midnight starting day 7: the cycle at 00:00
//     clears them (and still finds the identity unchanged), the one at 01:00 registers again: 3;
//   - the changed checksum clears the record in the next cycle after its arrival, which registers at
//     once: 3, at 09:00 or 10:00 of day 9 depending on whether the execute came before the cycle.
// Nine in all, each one a RegInfo delivery too; restarts move the cycles' phase but add no request.
TEST(FleetSimulation, FirstRegistrationsOneExpiryAndOnePolicyChangeAddUpByHand) {
  struct Case {
    const char* name;
    std::string registType;
    double restartsPerDay;
    int64_t expiryFirstMinute, expiryEndMinute;  // where the expiry's registrations may lie
  };
  const Case cases[] = {
      {"domain account", "1", 0, MinuteOf(7, 1), MinuteOf(7, 1) + 1},
      {"employee number", "0", 0, MinuteOf(7, 1), MinuteOf(7, 1) + 1},
      // A restart starts a new object whose first cycle comes at once: the expiry's registration then
      // lies between 00:00 and the second hourly cycle after midnight.
      {"with restarts", "1", 3, MinuteOf(7, 0), MinuteOf(7, 2) + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FleetOptions options = QuietFleet(3, 10, "1");
    options.registType = c.registType;
    options.restartsPerDay = c.restartsPerDay;
    options.policyChangeDay = 9;
    const LoadTally tally = RunFleet(options);

    EXPECT_EQ(tally.requests, 9u);
    EXPECT_EQ(tally.deliveries, 9u);
    EXPECT_EQ(tally.requestsPerMinute[0], 3u);
    EXPECT_EQ(RequestsIn(tally, c.expiryFirstMinute, c.expiryEndMinute), 3u);
    EXPECT_EQ(RequestsIn(tally, MinuteOf(9, 9), MinuteOf(9, 10) + 1), 3u);
    EXPECT_EQ(RequestsIn(tally, 1, c.expiryFirstMinute), 0u);
    if (c.restartsPerDay == 0) {
      EXPECT_EQ(tally.policyObjects, 3u);
      // One cycle an hour from the first, and the one the span's end cuts short.
      EXPECT_EQ(tally.cycles, 3u * (10 * 24 + 1));
    } else {
      EXPECT_GT(tally.policyObjects, 3u);
    }
  }
}

// Endpoints whose record cannot be written register no more often than the others within one agent
// process: the registration kept in memory decides the later cycles, the expiry on day 7 and the policy
// change on day 9 included (the counts of the test above). Each restart is a new process that has
// nothing kept and registers once; with forcetime 2 no record expires within the ten days, so an
// unwritable endpoint registers exactly once per policy object.
TEST(FleetSimulation, UnwritableRecordsRegisterOncePerAgentProcess) {
  const struct {
    const char* name;
    double unwritable;
    double restartsPerDay;
    std::string forceTime;
    bool policyChange;
  } cases[] = {
      {"all unwritable", 1, 0, "1", true},
      {"one of three unwritable", 1.0 / 3, 0, "1", true},
      {"all unwritable, with restarts", 1, 3, "2", false},
      {"all writable, with restarts", 0, 3, "2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FleetOptions options = QuietFleet(3, 10, c.forceTime);
    options.unwritable = c.unwritable;
    options.restartsPerDay = c.restartsPerDay;
    if (c.policyChange)
      options.policyChangeDay = 9;
    const LoadTally tally = RunFleet(options);
    if (c.policyChange) {
      EXPECT_EQ(tally.requests, 9u);
      EXPECT_EQ(tally.requestsPerMinute[0], 3u);
      EXPECT_EQ(RequestsIn(tally, MinuteOf(7, 1), MinuteOf(7, 1) + 1), 3u);
      EXPECT_EQ(RequestsIn(tally, MinuteOf(9, 9), MinuteOf(9, 10) + 1), 3u);
    } else if (c.unwritable > 0) {
      EXPECT_GT(tally.policyObjects, 3u * 10);
      EXPECT_EQ(tally.requests, tally.policyObjects) << "one registration per agent process";
    } else {
      EXPECT_EQ(tally.requests, 3u) << "a restart finds the record and registers nothing";
    }
    EXPECT_EQ(tally.deliveries, tally.requests);
  }
}

// forcetime 0 expires every stamped record at once: one cycle clears, the next registers, so each of two
// endpoints registers at the cycles of 09:00, 11:00, ... of a day: 12 times.
TEST(FleetSimulation, ForcetimeZeroRegistersEverySecondCycle) {
  for (const std::string& forceTime : {std::string("0"), std::string()}) {
    SCOPED_TRACE(forceTime.empty() ? "forcetime absent" : "forcetime 0");
    const LoadTally tally = RunFleet(QuietFleet(2, 1, forceTime));
    EXPECT_EQ(tally.requests, 24u);
    for (int64_t minute = 0; minute < kMinutesPerDay; ++minute)
      EXPECT_EQ(tally.requestsPerMinute[minute], minute % 120 == 0 ? 2u : 0u) << "minute " << minute;
  }
}

// forcetime 2: the records of day 0 live two weeks; a span of 15 days sees the one expiry on day 14.
TEST(FleetSimulation, ForcetimeTwoExpiresAfterTwoWeeks) {
  const LoadTally tally = RunFleet(QuietFleet(2, 15, "2"));
  EXPECT_EQ(tally.requests, 4u);
  EXPECT_EQ(tally.requestsPerMinute[MinuteOf(14, 1)], 2u);
}

// Every endpoint's story is drawn from its own stream and every endpoint has its own machine: the counts
// are the same however many processes share the fleet.
TEST(FleetSimulation, CountsDoNotDependOnTheNumberOfJobs) {
  FleetOptions options = QuietFleet(40, 20, "1");
  options.churn = 0.3;
  options.restartsPerDay = 1;
  options.pushWindowSeconds = 3600;
  options.policyChangeDay = 11.5;
  const LoadTally alone = RunFleet(options);
  options.jobs = 3;
  const LoadTally shared = RunFleet(options);
  EXPECT_EQ(alone.requestsPerMinute, shared.requestsPerMinute);
  EXPECT_EQ(alone.deliveriesPerMinute, shared.deliveriesPerMinute);
  EXPECT_EQ(alone.requests, shared.requests);
  EXPECT_EQ(alone.cycles, shared.cycles);
  EXPECT_EQ(alone.policyObjects, shared.policyObjects);
  // Churn adds registrations beyond the 40 first ones, the 40 expiries and the 40 of the policy change.
  EXPECT_GT(alone.requests, 120u);
}

// While the server is down every request fails and the record stays as it was, so each endpoint that
// needs a registration asks again at every cycle; the first cycle after the outage's end brings them all.
// Three endpoints, cycles on the full hour, records of day 0 expiring on day 7 (cleared at 00:00,
// registered at 01:00).
TEST(FleetSimulation, AnOutageFailsTheRequestsAndTheCycleAfterItsEndBringsThemBack) {
  struct Case {
    const char* name;
    std::vector<Outage> outages;
    uint64_t failed;          // requests that failed
    int64_t waveMinute;       // where the first outage's retries succeed
    uint64_t requestsDuring;  // in the first outage
    uint64_t waveRequests;    // in the cycle after its end
  };
  const Case cases[] = {
      {"over the expiry night", {{7, 0, 3}}, 6, MinuteOf(7, 3), 6, 3},
      {"at the push", {{0, 9, 2}}, 6, MinuteOf(0, 11), 6, 3},
      {"half an hour from the expiry's cycle", {{7, 1, 0.5}}, 3, MinuteOf(7, 2), 3, 3},
      {"on a quiet day, then over the expiry", {{3, 9, 4}, {7, 0, 2}}, 3, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FleetOptions options = QuietFleet(3, 10, "1");
    options.outages = c.outages;
    const LoadTally tally = RunFleet(options);
    EXPECT_EQ(tally.failedRequests, c.failed);
    EXPECT_EQ(tally.requests, 6 + c.failed) << "the first registrations and the expiry's, besides the failed";
    EXPECT_EQ(tally.deliveries, 6u) << "a failed request hands no RegInfo document over";
    const OutageFigures cost = OutageFiguresOf(tally, c.outages[0], options.cycleMinutes);
    EXPECT_EQ(cost.requestsDuring, c.requestsDuring);
    EXPECT_EQ(cost.waveRequests, c.waveRequests);
    if (c.waveMinute >= 0) {
      EXPECT_EQ(cost.wavePeakMinute, c.waveMinute);
      EXPECT_EQ(tally.requestsPerMinute[c.waveMinute], 3u);
    }
  }
}

// The rule of thumb for the busiest minute (BusiestMinuteOf) against the simulator, over forcetime 1 to 4
// and push windows from a minute to a day: the busiest minute of the span, the push's or an expiry
// wave's, brings at most N/k + 4 sqrt(N/k), and at least N/k when the push ends on its own day (a push
// over a day leaves records of two dates, two smaller waves). A cycle of 10 minutes keeps the fleet small.
TEST(FleetSimulation, TheBusiestMinuteFollowsTheRuleOfThumb) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "arithmetic over many simulated days: the other lanes run it";
#endif
  struct Case {
    const char* forceTime;
    int64_t pushWindowSeconds;
    double phaseMinutes;  // k
    bool withinOneDay;
  };
  const Case cases[] = {
      {"1", 60, 1, true},     {"2", 300, 5, true},     {"3", 900, 7.5, true},
      {"4", 14400, 10, true}, {"1", 86400, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("forcetime ") + c.forceTime + ", push over " +
                 std::to_string(c.pushWindowSeconds) + " s");
    FleetOptions options = QuietFleet(50, 7 * std::stoi(c.forceTime) + 1, c.forceTime);
    options.cycleMinutes = 10;
    options.pushWindowSeconds = c.pushWindowSeconds;
    const BusiestMinuteRule rule =
        BusiestMinuteOf(options.endpoints, options.cycleMinutes, c.pushWindowSeconds);
    EXPECT_DOUBLE_EQ(rule.phaseMinutes, c.phaseMinutes);
    const LoadTally tally = RunFleet(options);
    const LoadFigures figures = FiguresOf(tally, options.days);
    EXPECT_LE(figures.peakRequestsPerMinute, rule.high);
    if (c.withinOneDay) {
      EXPECT_GE(figures.peakRequestsPerMinute, rule.mean);
    }
    EXPECT_EQ(tally.requests, 100u) << "the first registrations and one expiry each";
  }
}

TEST(FleetSimulation, ClosingFiguresComeFromTheTally) {
  LoadTally tally(3 * kMinutesPerDay);
  for (int64_t atMs : {int64_t{0}, int64_t{5}, int64_t{61'000}, int64_t{61'500}, int64_t{62'000}})
    tally.CountRequest(atMs);
  for (int64_t atMs : {kMsPerDay + 7 * kMsPerMinute, kMsPerDay + 7 * kMsPerMinute + 59'999})
    tally.CountRequest(atMs);
  tally.CountRequest(3 * kMsPerDay);  // the span's end: not counted
  const LoadFigures figures = FiguresOf(tally, 3);
  EXPECT_EQ(figures.requestsTotal, 7u);
  EXPECT_EQ(figures.peakRequestsPerMinute, 3u);
  EXPECT_EQ(figures.peakMinute, 1);
  EXPECT_EQ(figures.laterPeakRequestsPerMinute, 2u);
  EXPECT_EQ(figures.laterPeakMinute, kMinutesPerDay + 7);
  EXPECT_DOUBLE_EQ(figures.meanRequestsPerDay, 7.0 / 3);
  std::ostringstream out;
  WriteFigures(figures, out);
  EXPECT_EQ(out.str(), "requests_total 7\npeak_requests_per_minute 3\nmean_requests_per_day 2.3\n");
}

TEST(FixedZone, LocalTimeIsEightHoursAheadOfUtc) {
  struct Case {
    int year, month, day, hour, minute, second;
    int64_t moment;  // seconds since 1970-01-01 UTC
  };
  const Case cases[] = {
      {1970, 1, 1, 0, 0, 0, -28800},
      {2024, 2, 29, 23, 59, 59, 1709222399},
      {2000, 3, 1, 0, 0, 0, 951840000},
      {2027, 1, 4, 9, 0, 0, 1799024400},
  };
  for (const Case& c : cases) {
    const platform::LocalDateTime local = LocalTimeOf(c.moment);
    EXPECT_EQ((std::vector<int>{local.year, local.month, local.day, local.hour, local.minute, local.second}),
              (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.second}))
        << c.moment;
    EXPECT_EQ(LocalMidnightOf(c.year, c.month, c.day), c.moment - (c.hour * 3600 + c.minute * 60 + c.second));
  }
  EXPECT_EQ(PushStartMoment(), 1799024400);
  // A day past the month's end runs on, as mktime normalises it: 2027-02-31 is 2027-03-03.
  EXPECT_EQ(LocalMidnightOf(2027, 2, 31), 1804003200);
}

TEST(FleetOptions, CommandLinesThatCannotBeUsedAreNamed) {
  struct Case {
    std::vector<std::string> arguments;
    const char* errorPart;
  };
  const Case cases[] = {
      {{"--endpoints", "0"}, "--endpoints 0"},
      {{"--endpoints", "12x"}, "--endpoints 12x"},
      {{"--churn", "1.5"}, "--churn 1.5"},
      {{"--unwritable", "-0.1"}, "--unwritable -0.1"},
      {{"--registtype", "2"}, "--registtype 2"},
      {{"--days"}, "--days needs a value"},
      {{"--speed", "3"}, "unknown option --speed"},
      {{"--days", "10", "--policy-change-day", "10"}, "--policy-change-day"},
      {{"--outage", "7:24:1"}, "--outage 7:24:1"},
      {{"--outage", "7:0:0"}, "--outage 7:0:0"},
      {{"--outage", "7:0"}, "--outage 7:0"},
      {{"--outage", "-1:0:2"}, "--outage -1:0:2"},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = ParseFleetOptions(c.arguments);
    EXPECT_FALSE(parsed.options);
    EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << parsed.error;
  }

  const ParsedOptions parsed =
      ParseFleetOptions({"--endpoints", "500", "--forcetime", "", "--policy-change-day", "2.5", "--jobs", "2",
                         "--outage", "7:0:6", "--outage", "30:9:0.5"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->endpoints, 500);
  EXPECT_EQ(parsed.options->forceTime, "");
  EXPECT_EQ(parsed.options->policyChangeDay, 2.5);
  EXPECT_EQ(parsed.options->jobs, 2);
  EXPECT_EQ(parsed.options->days, 120);
  ASSERT_EQ(parsed.options->outages.size(), 2u);
  EXPECT_EQ(parsed.options->outages[1].StartMs(), (30 * 24 + 9 - 9) * 3'600'000LL);
  EXPECT_EQ(parsed.options->outages[0].StartMs(), -9 * 3'600'000LL + 7 * kMsPerDay) << "00:00 on day 7";
  EXPECT_EQ(parsed.options->outages[1].EndMs() - parsed.options->outages[1].StartMs(), 1'800'000);
}

// The help lists every option with its default.
TEST(FleetOptions, TheHelpNamesEveryOptionWithItsDefault) {
  EXPECT_TRUE(ParseFleetOptions({"--endpoints", "5", "--help"}).helpAsked);
  const std::string usage = FleetUsage();
  for (const char* option :
       {"--endpoints", "--days", "--cycle-minutes", "--forcetime", "--push-window-seconds", "--churn",
        "--policy-change-day", "--restart-per-day", "--unwritable", "--registtype", "--outage", "--seed",
        "--jobs", "--out", "--plot"}) {
    const size_t at = usage.find(std::string("  ") + option + " ");
    ASSERT_NE(at, std::string::npos) << option;
    const size_t next = usage.find("\n  --", at + 1);
    EXPECT_NE(usage.substr(at, next - at).find("(default "), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace orvel::fleet
