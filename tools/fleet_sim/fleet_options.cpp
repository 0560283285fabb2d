#include "tools/fleet_sim/fleet_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace orvel::fleet {

const char kFleetUsage[] =
    "usage: fleet-sim [--endpoints N] [--days D] [--cycle-minutes M] [--forcetime W]\n"
    "                 [--push-window-seconds S] [--churn P] [--policy-change-day X]\n"
    "                 [--restart-per-day R] [--registtype 0|1] [--seed K] [--jobs J]\n"
    "                 [--out DIR] [--plot FILE.png]\n";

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
