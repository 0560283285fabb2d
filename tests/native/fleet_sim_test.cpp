// The fleet simulator counts what the plug-in's own cycle asks of the server: small fleets whose request
// counts follow by hand from the record's rules, the simulated zone's calendar, and the command line.
#include <gtest/gtest.h>

#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/abandoned_workers.h"
#include "tools/fleet_sim/endpoint_events.h"
#include "tools/fleet_sim/fixed_zone.h"
#include "tools/fleet_sim/fleet_options.h"
#include "tools/fleet_sim/fleet_report.h"
#include "tools/fleet_sim/fleet_run.h"
#include "tools/fleet_sim/fleet_waves.h"
#include "tools/fleet_sim/minute_percentiles.h"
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
    EXPECT_EQ(cost.failedDuring, c.requestsDuring) << "every request while the server is down fails";
    EXPECT_EQ(cost.waveFailed, 0u) << "the retries after the end succeed";
    EXPECT_EQ(cost.waveRequests, c.waveRequests);
    if (c.waveMinute >= 0) {
      EXPECT_EQ(cost.wavePeakMinute, c.waveMinute);
      EXPECT_EQ(tally.requestsPerMinute[c.waveMinute], 3u);
    }
  }
}

// Each wave of a run gets its own figures, succeeded and failed apart. Three endpoints over 17 days with a
// policy change on day 9, a quiet-day outage and one over the night on which the change's records expire:
//   - the push registers the three at 09:00 on day 0;
//   - their records expire on the night of 2027-01-11 (cleared at 00:00, registered at 01:00);
//   - the change registers all three again on day 9 (at 09:00 or 10:00) and stamps the records anew, so
//     the push's next night (2027-01-18) brings nothing and the change's night is 2027-01-20;
//   - that night's registrations fail at 01:00 and 02:00 in the outage 16:0:3 and succeed at 03:00.
TEST(FleetSimulation, EachWaveHasItsFiguresWithSucceededAndFailedApart) {
  FleetOptions options = QuietFleet(3, 17, "1");
  options.policyChangeDay = 9;
  options.outages = {{3, 9, 4}, {16, 0, 3}};
  const LoadTally tally = RunFleet(options);

  struct Expected {
    std::string name;
    int64_t startMinute;
    uint64_t requests, succeeded, failed;
    int64_t busiestMinute;  // -1: no request
  };
  const std::vector<Expected> expected = {
      {"push", 0, 3, 3, 0, 0},
      {"outage 3:9:4", MinuteOf(3, 9), 0, 0, 0, -1},
      {"retry after 3:9:4", MinuteOf(3, 13), 0, 0, 0, -1},
      {"expiry night 2027-01-11", MinuteOf(7, 0), 3, 3, 0, MinuteOf(7, 1)},
      {"policy change", MinuteOf(9, 9), 3, 3, 0, -1},
      {"expiry night 2027-01-20", MinuteOf(16, 0), 3, 0, 3, MinuteOf(16, 1)},
      {"outage 16:0:3", MinuteOf(16, 0), 6, 0, 6, MinuteOf(16, 1)},
      {"retry after 16:0:3", MinuteOf(16, 3), 3, 3, 0, MinuteOf(16, 3)},
  };
  const std::vector<Wave> waves = WavesOf(options);
  ASSERT_EQ(waves.size(), expected.size());
  for (size_t i = 0; i < waves.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(waves[i].name, expected[i].name);
    EXPECT_EQ(waves[i].startMinute, expected[i].startMinute);
    const WaveFigures figures = WaveFiguresOf(tally, waves[i]);
    EXPECT_EQ(figures.requests, expected[i].requests);
    EXPECT_EQ(figures.succeeded, expected[i].succeeded);
    EXPECT_EQ(figures.failed, expected[i].failed);
    if (expected[i].busiestMinute >= 0) {
      EXPECT_EQ(figures.busiestMinute, expected[i].busiestMinute);
    }
  }
  // The push's wave: one minute of three requests among its 61.
  const MinutePercentiles push = WaveFiguresOf(tally, waves[0]).perMinute;
  EXPECT_EQ((std::vector<uint32_t>{push.p50, push.p99, push.p999, push.max}),
            (std::vector<uint32_t>{0, 3, 3, 3}));
  EXPECT_EQ(tally.failedRequests, 6u);
  EXPECT_EQ(tally.requests, 18u);
}

// Which expiry nights a run names depends on the records' lifetime and on the days the push stamped them.
TEST(FleetWaves, ExpiryNightsFollowTheStampedDaysAndTheLifetime) {
  struct Case {
    const char* name;
    std::string forceTime;
    int64_t pushWindowSeconds;
    int32_t days;
    std::vector<std::string> nights;
  };
  const Case cases[] = {
      {"forcetime 1",
       "1",
       60,
       22,
       {"expiry night 2027-01-11", "expiry night 2027-01-18", "expiry night 2027-01-25"}},
      {"forcetime 2", "2", 60, 22, {"expiry night 2027-01-18"}},
      // The night's second cycle falls after the span's end: the night is still named, cut to the span.
      {"the span ends at 09:00 of the night's day", "1", 60, 7, {"expiry night 2027-01-11"}},
      {"the span ends at its midnight", "1", 60, 6, {}},
      // 09:00 on day 0 plus a day: records of two dates, two nights a week.
      {"a push over a day", "1", 86400, 9, {"expiry night 2027-01-11", "expiry night 2027-01-12"}},
      {"forcetime 0", "0", 60, 22, {}},
      {"no forcetime", "", 60, 22, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FleetOptions options = QuietFleet(1, c.days, c.forceTime);
    options.pushWindowSeconds = c.pushWindowSeconds;
    std::vector<std::string> nights;
    for (const Wave& wave : WavesOf(options)) {
      if (wave.name.rfind("expiry night ", 0) == 0) {
        nights.push_back(wave.name);
        EXPECT_LE(wave.endMinute, options.days * kMinutesPerDay);
        EXPECT_LT(wave.startMinute, wave.endMinute);
      }
    }
    EXPECT_EQ(nights, c.nights);
  }
}

TEST(MinutePercentiles, NearestRankOverTheMinutesWithoutRequestsToo) {
  std::vector<uint32_t> oneToThousand(1000);
  std::iota(oneToThousand.begin(), oneToThousand.end(), 1u);
  std::vector<uint32_t> oneBusyMinute(1000, 0);
  oneBusyMinute[500] = 7;
  std::vector<uint32_t> busyTail(1000, 1);
  busyTail[998] = 40;
  busyTail[999] = 90;
  struct Case {
    const char* name;
    const std::vector<uint32_t>& perMinute;
    int64_t first, end;
    std::vector<uint32_t> expected;  // p50, p99, p99.9, max
  };
  const std::vector<uint32_t> none;
  const std::vector<uint32_t> single = {5};
  const Case cases[] = {
      {"no minutes", none, 0, 0, {0, 0, 0, 0}},
      {"one minute", single, 0, 1, {5, 5, 5, 5}},
      {"1 to 1000", oneToThousand, 0, 1000, {500, 990, 999, 1000}},
      {"one busy minute in a thousand", oneBusyMinute, 0, 1000, {0, 0, 0, 7}},
      {"two busy minutes in a thousand", busyTail, 0, 1000, {1, 1, 40, 90}},
      {"a stretch of them", oneToThousand, 100, 200, {150, 199, 200, 200}},
      {"a stretch beyond the span, cut to it", oneToThousand, 990, 5000, {995, 1000, 1000, 1000}},
      {"a stretch before the span", oneToThousand, -50, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MinutePercentiles got = PercentilesOf(c.perMinute, c.first, c.end);
    EXPECT_EQ((std::vector<uint32_t>{got.p50, got.p99, got.p999, got.max}), c.expected);
  }
}

// A server that answers after a delay holds the worker that long: every cycle that asks starts the next
// wait that much later. One endpoint with forcetime 0 asks at every second cycle; with an answer after
// 90 s its requests come 121.5 minutes apart instead of 120, each delivery after its answer.
TEST(FleetSimulation, ASlowServerHoldsTheWorkerAndMovesItsLaterCycles) {
  FleetOptions options = QuietFleet(1, 1, "0");
  options.serverDelaySeconds = 90;
  const LoadTally tally = RunFleet(options);
  std::vector<int64_t> requestMinutes, deliveryMinutes;
  for (int64_t minute = 0; minute < kMinutesPerDay; ++minute) {
    for (uint32_t n = 0; n < tally.requestsPerMinute[minute]; ++n)
      requestMinutes.push_back(minute);
    for (uint32_t n = 0; n < tally.deliveriesPerMinute[minute]; ++n)
      deliveryMinutes.push_back(minute);
  }
  std::vector<int64_t> expectedRequests, expectedDeliveries;
  for (int64_t k = 0; k * 243 < 2 * kMinutesPerDay; ++k) {
    expectedRequests.push_back(k * 243 / 2);
    if ((k * 243 + 3) / 2 < kMinutesPerDay)
      expectedDeliveries.push_back((k * 243 + 3) / 2);
  }
  EXPECT_EQ(requestMinutes, expectedRequests);
  EXPECT_EQ(deliveryMinutes, expectedDeliveries);
  EXPECT_EQ(tally.failedRequests, 0u);
}

// An agent restart while the worker waits for an answer is a close: it waits for the worker at most the
// plug-in's close bound (3000 ms). An answer within it lets the cycle finish (the RegInfo document is
// delivered and the record written, so the next object's first cycle has nothing to ask); a later answer
// finds the worker given up on: it delivers nothing and writes no record, and the next object, started
// when the close gave up, asks again. A server that hangs leaves the last request unanswered.
TEST(FleetSimulation, ACloseDuringASlowRequestGivesUpOnTheWorkerAfterTheCloseBound) {
  struct Case {
    const char* name;
    double serverDelaySeconds;
    bool restart;  // one at 1 s, while the first request (sent at 0) waits
    uint64_t requests, succeeded, givenUp, unanswered, deliveries, policyObjects;
  };
  const Case cases[] = {
      {"answered within the bound", 2, true, 1, 1, 0, 0, 1, 2},
      {"answered at the bound", 4, true, 1, 1, 0, 0, 1, 2},
      {"answered just after the bound", 4.001, true, 2, 1, 1, 0, 1, 2},
      {"a hung server, closed", 10 * 86400, true, 2, 0, 1, 1, 0, 2},
      {"a hung server, never closed", 10 * 86400, false, 1, 0, 0, 1, 0, 1},
      {"answered at once", 0, true, 1, 1, 0, 0, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FleetOptions options = QuietFleet(1, 2, "1");
    options.serverDelaySeconds = c.serverDelaySeconds;
    EndpointEvents story;
    if (c.restart)
      story.events.push_back({1000, TimedEvent::Kind::kAgentRestart});
    const LoadTally tally = RunEndpointStory(options, story);
    EXPECT_EQ(tally.requests, c.requests);
    EXPECT_EQ(RequestsIn(tally, 0, 1), c.requests) << "all of them in the first minute";
    EXPECT_EQ(tally.requests - tally.failedRequests - tally.unansweredRequests, c.succeeded);
    EXPECT_EQ(tally.givenUpRequests, c.givenUp);
    EXPECT_EQ(tally.failedRequests, c.givenUp) << "no outage: only the given-up requests failed";
    EXPECT_EQ(tally.unansweredRequests, c.unanswered);
    EXPECT_EQ(tally.deliveries, c.deliveries);
    EXPECT_EQ(tally.policyObjects, c.policyObjects);
    EXPECT_EQ(tally.succeededPerMinute[0], c.succeeded);
    EXPECT_EQ(tally.failedPerMinute[0], c.givenUp);
    EXPECT_EQ(tally.unansweredPerMinute[0], c.unanswered);
    EXPECT_EQ(AbandonedWorkersAlive(), 0) << "a given-up worker that came back no longer counts";
  }
}

// The tallies of several processes add up with every outcome kept apart.
TEST(FleetSimulation, EveryOutcomeAddsUpOverProcesses) {
  FleetOptions options = QuietFleet(30, 6, "1");
  options.pushWindowSeconds = 3600;
  options.restartsPerDay = 6;
  options.serverDelaySeconds = 3 * 3600;
  options.outages = {{0, 10, 5}};
  const LoadTally alone = RunFleet(options);
  options.jobs = 4;
  const LoadTally shared = RunFleet(options);
  EXPECT_EQ(alone.succeededPerMinute, shared.succeededPerMinute);
  EXPECT_EQ(alone.failedPerMinute, shared.failedPerMinute);
  EXPECT_EQ(alone.unansweredPerMinute, shared.unansweredPerMinute);
  EXPECT_EQ(alone.requestsPerMinute, shared.requestsPerMinute);
  EXPECT_EQ((std::vector<uint64_t>{alone.requests, alone.failedRequests, alone.givenUpRequests,
                                   alone.unansweredRequests}),
            (std::vector<uint64_t>{shared.requests, shared.failedRequests, shared.givenUpRequests,
                                   shared.unansweredRequests}));
  // Requests of three hours against restarts every four hours: some are given up, some fail in the
  // outage of the push's afternoon, some succeed.
  EXPECT_GT(alone.givenUpRequests, 0u);
  EXPECT_GT(alone.failedRequests, alone.givenUpRequests);
  EXPECT_GT(alone.requests, alone.failedRequests + alone.unansweredRequests);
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
  // Over all 4320 minutes: three with requests are fewer than the 0.1 % above p99.9.
  EXPECT_EQ((std::vector<uint32_t>{figures.perMinute.p50, figures.perMinute.p99, figures.perMinute.p999,
                                   figures.perMinute.max}),
            (std::vector<uint32_t>{0, 0, 0, 3}));
  std::ostringstream out;
  WriteFigures(figures, out);
  EXPECT_EQ(out.str(), "requests_total 7\npeak_requests_per_minute 3\nmean_requests_per_day 2.3\n");
}

// The CSV tells succeeded, failed and unanswered requests apart, and the plot draws each of those columns
// as a series of its own.
TEST(FleetReport, TheCsvAndThePlotTellSucceededAndFailedApart) {
  LoadTally tally(3);
  tally.CountRequest(0);
  tally.CountRequest(10, RequestOutcome::kFailed);
  tally.CountDelivery(20);
  tally.CountRequest(kMsPerMinute, RequestOutcome::kGivenUp);
  tally.CountRequest(2 * kMsPerMinute, RequestOutcome::kUnanswered);
  std::ostringstream csv;
  WriteCsv(tally, csv);
  EXPECT_EQ(csv.str(),
            "minute,day,requests,deliveries,succeeded,failed,unanswered\n"
            "0,0.0000,2,1,1,1,0\n"
            "1,0.0007,1,0,0,1,0\n"
            "2,0.0014,1,0,0,0,1\n");

  std::vector<std::string> columns;
  std::istringstream header(csv.str().substr(0, csv.str().find('\n')));
  for (std::string column; std::getline(header, column, ',');)
    columns.push_back(column);
  const std::string script = PlotScript("in.csv", "out.png", "title");
  const std::pair<std::string, std::string> seriesOfColumns[] = {
      {"succeeded", "succeeded"}, {"failed", "failed"}, {"unanswered", "unanswered at the span's end"}};
  for (const auto& [columnName, seriesTitle] : seriesOfColumns) {
    SCOPED_TRACE(seriesTitle);
    const size_t title = script.find("title \"" + seriesTitle + "\"");
    ASSERT_NE(title, std::string::npos);
    const size_t using_ = script.rfind("using 2:($", title);
    ASSERT_NE(using_, std::string::npos);
    const size_t column = std::stoul(script.substr(using_ + 10));
    ASSERT_LE(column, columns.size());
    EXPECT_EQ(columns[column - 1], columnName) << "the series draws column " << column;
  }
}

// The rule of thumb reads as one figure, the typical busiest minute, and its bound, beside the measured.
TEST(FleetReport, TheRuleOfThumbLineGivesOneFigureAndItsBound) {
  struct Case {
    int64_t endpoints;
    int32_t cycleMinutes;
    int64_t pushWindowSeconds;
    uint32_t measured;
    const char* line;
  };
  const Case cases[] = {
      {10000, 60, 3600, 198,
       "rule of thumb for the busiest minute (forcetime 1 or more): 199 requests, bound 218 (N = 10000, k = "
       "60 "
       "phase minutes: N/k + 2.5 sqrt(N/k), bound N/k + 4 sqrt(N/k), at most N); measured 198"},
      // Within one minute the whole fleet: both figures are N.
      {10000, 60, 60, 10000,
       "rule of thumb for the busiest minute (forcetime 1 or more): 10000 requests, bound 10000 (N = 10000, "
       "k = 1 "
       "phase minutes: N/k + 2.5 sqrt(N/k), bound N/k + 4 sqrt(N/k), at most N); measured 10000"},
      {50, 10, 900, 9,
       "rule of thumb for the busiest minute (forcetime 1 or more): 13 requests, bound 17 (N = 50, k = 7.5 "
       "phase "
       "minutes: N/k + 2.5 sqrt(N/k), bound N/k + 4 sqrt(N/k), at most N); measured 9"},
  };
  for (const Case& c : cases) {
    const BusiestMinuteRule rule = BusiestMinuteOf(c.endpoints, c.cycleMinutes, c.pushWindowSeconds);
    EXPECT_EQ(RuleOfThumbLine(rule, c.endpoints, c.measured), c.line);
  }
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
      {{"--server-delay", "-1"}, "--server-delay -1: expected seconds from 0"},
      // The span runs from 09:00 on day 0 to 09:00 on day D: what lies wholly outside it is named with
      // the bound it passes.
      {{"--days", "3", "--outage", "12:0:4"},
       "--outage 12:0:4: starts after the span's end; the span runs from 09:00 on day 0 to 09:00 on day 3 "
       "(--days 3)"},
      {{"--days", "3", "--outage", "3:9:1"}, "--outage 3:9:1: starts after the span's end"},
      {{"--outage", "0:0:9"}, "--outage 0:0:9: ends before the push; the span runs from 09:00 on day 0"},
      {{"--days", "1", "--push-window-seconds", "86401"},
       "--push-window-seconds 86401: the push must end within the span, at most 86400 s (--days 1)"},
      {{"--days", "10", "--policy-change-day", "12.5"},
       "--policy-change-day 12.5: must lie before day 10, the span's end (--days 10)"},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = ParseFleetOptions(c.arguments);
    EXPECT_FALSE(parsed.options);
    EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << parsed.error;
  }
  // Just within the span's bounds.
  const std::vector<std::vector<std::string>> usable = {
      {"--days", "3", "--outage", "3:8:1"},     // ends at the span's end
      {"--days", "3", "--outage", "2:23:100"},  // runs past it
      {"--outage", "0:8:1.01"},                 // ends just after the push began
      {"--days", "1", "--push-window-seconds", "86400"},
      {"--days", "10", "--policy-change-day", "9.99"},
      {"--server-delay", "0.5"},
  };
  for (const std::vector<std::string>& arguments : usable) {
    const ParsedOptions parsed = ParseFleetOptions(arguments);
    EXPECT_TRUE(parsed.options) << arguments[arguments.size() - 2] << " " << arguments.back() << ": "
                                << parsed.error;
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
        "--policy-change-day", "--restart-per-day", "--unwritable", "--registtype", "--outage",
        "--server-delay", "--seed", "--jobs", "--out", "--plot"}) {
    const size_t at = usage.find(std::string("  ") + option + " ");
    ASSERT_NE(at, std::string::npos) << option;
    const size_t next = usage.find("\n  --", at + 1);
    EXPECT_NE(usage.substr(at, next - at).find("(default "), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace orvel::fleet
