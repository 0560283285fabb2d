// The simulator's settings, from its command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvel::fleet {

// A window in which the management server is down: the registration library answers every request with a
// failed status and no answer. It begins at `hour` o'clock local time on day `day` (day 0 is the push's
// day, 2027-01-04) and lasts `hours`.
struct Outage {
  int32_t day = 0;
  int32_t hour = 0;
  double hours = 0;

  // Since the push began (09:00 on day 0), in milliseconds; the start may lie before it.
  int64_t StartMs() const;
  int64_t EndMs() const;
  // "DAY:HOUR:HOURS", as the option gives it.
  std::string Text() const;
};

struct FleetOptions {
  int64_t endpoints = 10000;
  int32_t days = 120;
  int32_t cycleMinutes = 60;
  // The policy's "forcetime" text as the push carries it; empty text is a push without it.
  std::string forceTime = "1";
  // The fleet's first execute messages arrive spread evenly over this many seconds after the push.
  int64_t pushWindowSeconds = 60;
  // The daily chance that an endpoint's user changes, at a random moment of that day.
  double churn = 0.01;
  // Days after the first push at which a policy with another checksum is pushed the same way.
  std::optional<double> policyChangeDay;
  // Agent restarts per endpoint and day on average, at random moments; each makes a new policy object.
  double restartsPerDay = 0;
  // The share of endpoints whose record cannot be written (every write refused, as of a read-only file).
  double unwritable = 0;
  // "0": employee number from the user-lookup library; "1": the console's domain account.
  std::string registType = "1";
  std::vector<Outage> outages;  // in the order given
  // How long the server takes to answer a request; the worker waits inside it that long.
  double serverDelaySeconds = 0;
  uint64_t seed = 1;
  int32_t jobs = 1;  // processes that share the endpoints
  std::string outDirectory = "fleet-sim";
  std::string plotFile;  // empty: requests-per-minute.png in the output folder
};

struct ParsedOptions {
  std::optional<FleetOptions> options;  // empty when the command line cannot be used
  std::string error;                    // what is wrong with it
  bool helpAsked = false;
};

// Reads the arguments after the program's name; --help or -h anywhere asks for the help alone.
ParsedOptions ParseFleetOptions(const std::vector<std::string>& arguments);
// The help: every option with its value and default.
std::string FleetUsage();

}  // namespace orvel::fleet
