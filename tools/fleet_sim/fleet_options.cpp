#include "tools/fleet_sim/fleet_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace orvel::fleet {

const char kFleetUsage[] =
    "usage: fleet-sim [options]\n"
    "  The management server's load from a fleet running the plug-in's own cycle (docs/fleet.md).\n"
    "  --endpoints N            endpoints in the fleet (default 10000)\n"
    "  --days D                 days simulated from the push, 2027-01-04 09:00 local (default 120)\n"
    "  --cycle-minutes M        the policy's cycleTime (default 60)\n"
    "  --forcetime W            the policy's forcetime; '' pushes a policy without it (default 1)\n"
    "  --push-window-seconds S  the first execute messages arrive spread over S seconds (default 60)\n"
    "  --churn P                the daily chance that an endpoint's user changes (default 0.01)\n"
    "  --policy-change-day X    a policy with another checksum is pushed X days after the first\n"
    "                           (default none)\n"
    "  --restart-per-day R      agent restarts per endpoint and day on average (default 0)\n"
    "  --registtype 0|1         0 employee number, 1 domain account (default 1)\n"
    "  --outage DAY:HOUR:HOURS  the server fails every request from HOUR o'clock on day DAY (0: the push's\n"
    "                           day) for HOURS hours; may be given several times (default none)\n"
    "  --seed K                 the random streams (default 1)\n"
    "  --jobs J                 processes that share the endpoints (default 1)\n"
    "  --out DIR                folder of the CSV, the gnuplot script and the plot (default fleet-sim)\n"
    "  --plot FILE.png          the plot elsewhere (default DIR/requests-per-minute.png)\n"
    "  --help                   this text\n";

constexpr int64_t kMsPerHour = 3'600'000;
constexpr int32_t kPushHour = 9;

int64_t Outage::StartMs() const {
  return (int64_t{day} * 24 + hour - kPushHour) * kMsPerHour;
}

int64_t Outage::EndMs() const {
  return StartMs() + static_cast<int64_t>(hours * kMsPerHour);
}

namespace {

bool ReadInteger(const std::string& text, int64_t low, int64_t high, int64_t& value) {
  if (text.empty())
    return false;
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high)
    return false;
  value = parsed;
  return true;
}

bool ReadNumber(const std::string& text, double low, double high, double& value) {
  if (text.empty())
    return false;
  errno = 0;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < low || parsed > high)
    return false;
  value = parsed;
  return true;
}

// "DAY:HOUR:HOURS": a day from 0, an hour from 0 to 23, a duration of more than 0 hours.
bool ReadOutage(const std::string& text, Outage& outage) {
  const size_t first = text.find(':');
  const size_t second = first == std::string::npos ? std::string::npos : text.find(':', first + 1);
  if (second == std::string::npos)
    return false;
  int64_t day = 0, hour = 0;
  double hours = 0;
  if (!ReadInteger(text.substr(0, first), 0, 3660, day) ||
      !ReadInteger(text.substr(first + 1, second - first - 1), 0, 23, hour) ||
      !ReadNumber(text.substr(second + 1), 0, 3660 * 24, hours) || hours <= 0)
    return false;
  outage = Outage{static_cast<int32_t>(day), static_cast<int32_t>(hour), hours};
  return true;
}

}  // namespace

ParsedOptions ParseFleetOptions(const std::vector<std::string>& arguments) {
  FleetOptions options;
  using Reader = std::function<bool(const std::string&)>;
  const auto integer = [](auto& target, int64_t low, int64_t high) -> Reader {
    return [&target, low, high](const std::string& text) {
      int64_t value = 0;
      if (!ReadInteger(text, low, high, value))
        return false;
      target = static_cast<std::remove_reference_t<decltype(target)>>(value);
      return true;
    };
  };
  const auto number = [](double& target, double low, double high) -> Reader {
    return [&target, low, high](const std::string& text) { return ReadNumber(text, low, high, target); };
  };
  double policyChangeDay = 0;
  const std::map<std::string, std::pair<Reader, const char*>> readers = {
      {"--endpoints", {integer(options.endpoints, 1, 10'000'000), "a count from 1 to 10000000"}},
      {"--days", {integer(options.days, 1, 3660), "a count of days from 1 to 3660"}},
      {"--cycle-minutes", {integer(options.cycleMinutes, 1, 10080), "minutes from 1 to 10080"}},
      {"--forcetime",
       {[&](const std::string& text) {
          options.forceTime = text;
          return true;
        },
        "the policy's text"}},
      {"--push-window-seconds",
       {integer(options.pushWindowSeconds, 1, 30 * 86400), "seconds from 1 to 2592000"}},
      {"--churn", {number(options.churn, 0, 1), "a daily chance from 0 to 1"}},
      {"--policy-change-day",
       {[&](const std::string& text) {
          if (!ReadNumber(text, 0, 3660, policyChangeDay))
            return false;
          options.policyChangeDay = policyChangeDay;
          return true;
        },
        "a day from 0 to 3660"}},
      {"--restart-per-day", {number(options.restartsPerDay, 0, 1440), "restarts per day from 0 to 1440"}},
      {"--registtype",
       {[&](const std::string& text) {
          options.registType = text;
          return text == "0" || text == "1";
        },
        "0 (employee number) or 1 (domain account)"}},
      {"--outage",
       {[&](const std::string& text) {
          Outage outage;
          if (!ReadOutage(text, outage))
            return false;
          options.outages.push_back(outage);
          return true;
        },
        "DAY:HOUR:HOURS (a day from 0, an hour from 0 to 23, more than 0 hours)"}},
      {"--seed", {integer(options.seed, 0, INT64_MAX), "a whole number from 0"}},
      {"--jobs", {integer(options.jobs, 1, 256), "a count of processes from 1 to 256"}},
      {"--out",
       {[&](const std::string& text) {
          options.outDirectory = text;
          return !text.empty();
        },
        "a folder"}},
      {"--plot",
       {[&](const std::string& text) {
          options.plotFile = text;
          return !text.empty();
        },
        "a file name"}},
  };

  ParsedOptions parsed;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name == "--help" || name == "-h") {
      parsed.helpAsked = true;
      return parsed;
    }
    const auto reader = readers.find(name);
    if (reader == readers.end()) {
      parsed.error = "unknown option " + name;
      return parsed;
    }
    if (i + 1 >= arguments.size()) {
      parsed.error = name + " needs a value: " + reader->second.second;
      return parsed;
    }
    const std::string& value = arguments[++i];
    if (!reader->second.first(value)) {
      parsed.error = name + " " + value + ": expected " + reader->second.second;
      return parsed;
    }
  }
  if (options.policyChangeDay && *options.policyChangeDay >= options.days) {
    parsed.error = "--policy-change-day must lie before the end of --days";
    return parsed;
  }
  parsed.options = options;
  return parsed;
}

}  // namespace orvel::fleet
