/*
 * Draws one endpoint's events from a single random stream, so the order of the draws is part of
 * the result: the first execute, then the days' user changes, then the policy's arrival, then the
 * restarts. A draw added or moved changes what follows it for the same seed. Events are gathered
 * kind by kind and put in time order only at the end.
 */
#include "tools/fleet_sim/endpoint_events.h"

#include <algorithm>
#include <cmath>

namespace orvel::fleet {
namespace {

// SplitMix64: small, fast and the same on every platform, unlike the standard library's distributions.
class RandomStream {
 public:
  explicit RandomStream(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // Uniform whole milliseconds in [0, spanMs).
  int64_t Within(int64_t spanMs) { return static_cast<int64_t>(Unit() * static_cast<double>(spanMs)); }

 private:
  uint64_t state_;
};

}  // namespace

EndpointEvents DrawEndpointEvents(const FleetOptions& options, int64_t endpointIndex) {
  RandomStream random(options.seed * 0x100000001B3ull ^
                      static_cast<uint64_t>(endpointIndex) * 0x9E3779B97F4A7C15ull);
  random.Next();
  const int64_t pushWindowMs = options.pushWindowSeconds * 1000;
  const int64_t endMs = options.days * kMsPerDay;

  EndpointEvents drawn;
  drawn.firstExecuteMs = random.Within(pushWindowMs);
  for (int32_t day = 0; day < options.days; ++day) {
    // A day without a change takes one draw and a day with one takes two, so another churn also
    // shifts the policy and restart draws.
    if (random.Unit() < options.churn)
      drawn.events.push_back({day * kMsPerDay + random.Within(kMsPerDay), TimedEvent::Kind::kUserChange});
  }
  if (options.policyChangeDay) {
    const int64_t pushMs = static_cast<int64_t>(*options.policyChangeDay * kMsPerDay);
    const int64_t arrivesMs = pushMs + random.Within(pushWindowMs);
    // A push late in the last day can arrive after the span; it is dropped, since events must lie
    // before the end.
    if (arrivesMs < endMs)
      drawn.events.push_back({arrivesMs, TimedEvent::Kind::kPolicyChange});
  }
  if (options.restartsPerDay > 0) {
    // A Poisson process: exponential gaps with the given mean rate.
    const double meanGapMs = kMsPerDay / options.restartsPerDay;
    for (double atMs = 0;;) {
      // 1 - Unit() lies in (0, 1], so the logarithm stays finite. With 2 restarts a day, a draw of
      // 0.5 gives a gap of 0.693 * 12 hours, about 8.3 hours.
      atMs += -std::log1p(-random.Unit()) * meanGapMs;
      if (atMs >= static_cast<double>(endMs))
        break;
      drawn.events.push_back({static_cast<int64_t>(atMs), TimedEvent::Kind::kAgentRestart});
    }
  }
  std::stable_sort(drawn.events.begin(), drawn.events.end(),
                   [](const TimedEvent& a, const TimedEvent& b) { return a.atMs < b.atMs; });
  return drawn;
}

}  // namespace orvel::fleet
