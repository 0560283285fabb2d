/*
 * Turns the command line into a FleetOptions in two passes. The table built by OptionsOf drives
 * both: CommandLine registers its rows with CLI11, which only collects each option's values as
 * text, and ParseFleetOptions then hands every text to its row's reader, which checks it and
 * stores it. Those readers hold references into the FleetOptions given to OptionsOf, so that
 * object must outlive the table. SpanError comes last because it weighs options against each
 * other, and the caller receives the settings only when every step has passed.
 */
#include "tools/fleet_sim/fleet_options.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>

#include "tools/fleet_sim/endpoint_events.h"
#include "tools/host_support/whole_number.h"

namespace orvel::fleet {

constexpr int64_t kMsPerHour = 3'600'000;
// The push falls at 09:00 local time on day 0. Outages are given in clock hours, so this is
// subtracted to count them from the push.
constexpr int32_t kPushHour = 9;

// Negative for an outage that begins before the push: 0:8 gives (0 + 8 - 9) h = -3,600,000 ms,
// while 1:0 gives 15 h = 54,000,000 ms.
int64_t Outage::StartMs() const {
  return (int64_t{day} * 24 + hour - kPushHour) * kMsPerHour;
}

// The duration may be fractional and is cut to whole milliseconds: 0.5 hours adds 1,800,000 ms.
int64_t Outage::EndMs() const {
  return StartMs() + static_cast<int64_t>(hours * kMsPerHour);
}

namespace {

// Formats as a stream does by default: whole numbers appear in full, a double with at most six
// significant digits, so 0.01 stays "0.01" and 1234567.5 becomes "1.23457e+06".
template <typename T>
std::string Shown(const T& value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

// Rebuilt from the parsed numbers, not kept from the command line: "0:9:1.50" comes back as
// "0:9:1.5".
std::string Outage::Text() const {
  return Shown(day) + ":" + Shown(hour) + ":" + Shown(hours);
}

namespace {

// Accepts a text only if the whole of it is one finite number within low and high, both included.
// `value` is written on success alone, so a refused text leaves the caller's setting as it was.
bool ReadNumber(const std::string& text, double low, double high, double& value) {
  // strtod converts nothing from an empty text, returns 0 and leaves `end` on the terminator, so
  // without this check it would pass as the number 0.
  if (text.empty())
    return false;
  // strtod sets errno when a number is out of range but does not clear it on success; a value left
  // by an earlier call would refuse a good number.
  errno = 0;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  // The test of `*end` refuses trailing text such as "5x". strtod also reads "inf" and "nan", and
  // a NaN would slip past both range comparisons, since each is false for it.
  if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < low || parsed > high)
    return false;
  value = parsed;
  return true;
}

// "DAY:HOUR:HOURS": a day from 0, an hour from 0 to 23, a duration of more than 0 hours.
bool ReadOutage(const std::string& text, Outage& outage) {
  // The text after the second colon goes whole to ReadNumber, so a third colon makes it fail:
  // "1:8:2:3" leaves "2:3" as the hours.
  const size_t first = text.find(':');
  const size_t second = first == std::string::npos ? std::string::npos : text.find(':', first + 1);
  if (second == std::string::npos)
    return false;
  const std::optional<int64_t> day = sim::ReadWholeNumber(text.substr(0, first), 0, 3660);
  const std::optional<int64_t> hour = sim::ReadWholeNumber(text.substr(first + 1, second - first - 1), 0, 23);
  double hours = 0;
  // ReadNumber's lower bound is inclusive, hence the extra test that refuses a duration of 0.
  if (!day || !hour || !ReadNumber(text.substr(second + 1), 0, 3660 * 24, hours) || hours <= 0)
    return false;
  outage = Outage{static_cast<int32_t>(*day), static_cast<int32_t>(*hour), hours};
  return true;
}

// Takes one value of an option into the options; false when the value cannot be used.
using Reader = std::function<bool(const std::string&)>;

// The returned reader keeps a reference to `target` and must not be called after it is gone. The
// bounds have to fit T, because the cast does not check; a refused text leaves the target
// unchanged.
template <typename T>
Reader Whole(T& target, int64_t low, int64_t high) {
  return [&target, low, high](const std::string& text) {
    const std::optional<int64_t> value = sim::ReadWholeNumber(text, low, high);
    if (value)
      target = static_cast<T>(*value);
    return value.has_value();
  };
}

// Like Whole for a double, with the same hold on its target. It also serves ranges that reach
// beyond 1, such as the restarts per day and the server's delay in seconds.
Reader Fraction(double& target, double low, double high) {
  return [&target, low, high](const std::string& text) { return ReadNumber(text, low, high, target); };
}

// One row of the table that the grammar, the help and the error messages share. A row's position
// ties it to its values in CommandLine, and its reader is bound to one particular FleetOptions.
struct FleetOption {
  const char* name;
  const char* valueName;
  std::string help;         // what it sets; the help adds the default
  std::string defaultText;  // the value without the option
  const char* expected;     // what a value must be, for the error message
  Reader read;
};

// Every option, its value read into `options`; the defaults shown are those of FleetOptions.
std::vector<FleetOption> OptionsOf(FleetOptions& options) {
  // A fresh object, so the help shows the built-in defaults whatever `options` holds. The rows
  // keep them as text and need it no longer after the return.
  const FleetOptions defaults;
  return {
      {"--endpoints", "N", "endpoints in the fleet", Shown(defaults.endpoints), "a count from 1 to 10000000",
       Whole(options.endpoints, 1, 10'000'000)},
      {"--days", "D", "days simulated from the push, 2027-01-04 09:00 local", Shown(defaults.days),
       "a count of days from 1 to 3660", Whole(options.days, 1, 3660)},
      {"--cycle-minutes", "M", "the policy's cycleTime", Shown(defaults.cycleMinutes),
       "minutes from 1 to 10080", Whole(options.cycleMinutes, 1, 10080)},
      {"--forcetime", "W", "the policy's forcetime; '' pushes a policy without it", defaults.forceTime,
       "the policy's text",
       [&options](const std::string& text) {
         // Any text is taken, the empty one included, because that stands for a push without the
         // parameter.
         options.forceTime = text;
         return true;
       }},
      {"--push-window-seconds", "S", "the first execute messages arrive spread over S seconds",
       Shown(defaults.pushWindowSeconds), "seconds from 1 to 2592000",
       Whole(options.pushWindowSeconds, 1, 30 * 86400)},
      {"--churn", "P", "the daily chance that an endpoint's user changes", Shown(defaults.churn),
       "a daily chance from 0 to 1", Fraction(options.churn, 0, 1)},
      {"--policy-change-day", "X", "a policy with another checksum is pushed X days after the first", "none",
       "a day from 0 to 3660",
       [&options](const std::string& text) {
         // Read into a local first, so that the optional is filled only by a usable number.
         // SpanError later narrows the range to days before the span's end.
         double day = 0;
         if (!ReadNumber(text, 0, 3660, day))
           return false;
         options.policyChangeDay = day;
         return true;
       }},
      {"--restart-per-day", "R", "agent restarts per endpoint and day on average",
       Shown(defaults.restartsPerDay), "restarts per day from 0 to 1440",
       Fraction(options.restartsPerDay, 0, 1440)},
      {"--unwritable", "P", "the share of endpoints whose record cannot be written",
       Shown(defaults.unwritable), "a share from 0 to 1", Fraction(options.unwritable, 0, 1)},
      {"--registtype", "0|1", "0 employee number, 1 domain account", defaults.registType,
       "0 (employee number) or 1 (domain account)",
       [&options](const std::string& text) {
         // Stored before it is checked; that has no effect outside, since a refused value ends the
         // parsing before the options are handed over.
         options.registType = text;
         return text == "0" || text == "1";
       }},
      {"--outage", "DAY:HOUR:HOURS",
       "the server fails every request from HOUR o'clock on day DAY (0: the push's day) for HOURS hours; "
       "may be given several times",
       "none", "DAY:HOUR:HOURS (a day from 0, an hour from 0 to 23, more than 0 hours)",
       [&options](const std::string& text) {
         Outage outage;
         if (!ReadOutage(text, outage))
           return false;
         // Appends where the other readers overwrite: each --outage adds a window, while a
         // repeated --days leaves the last value.
         options.outages.push_back(outage);
         return true;
       }},
      {"--server-delay", "SECONDS",
       "the server answers each request after SECONDS, holding the worker that long (longer than the span: "
       "it hangs)",
       Shown(defaults.serverDelaySeconds), "seconds from 0 to 316224000",
       Fraction(options.serverDelaySeconds, 0, 3660.0 * 86400)},
      {"--seed", "K", "the random streams", Shown(defaults.seed), "a whole number from 0",
       Whole(options.seed, 0, INT64_MAX)},
      {"--jobs", "J", "processes that share the endpoints", Shown(defaults.jobs),
       "a count of processes from 1 to 256", Whole(options.jobs, 1, 256)},
      {"--out", "DIR", "folder of the CSV, the gnuplot script and the plot", defaults.outDirectory,
       "a folder",
       [&options](const std::string& text) {
         options.outDirectory = text;
         return !text.empty();
       }},
      {"--plot", "FILE.png", "the plot elsewhere", "DIR/requests-per-minute.png", "a file name",
       [&options](const std::string& text) {
         // An empty name is refused here because an empty plotFile already means the default place
         // in the output folder.
         options.plotFile = text;
         return !text.empty();
       }},
  };
}

// The help as the simulator prints it: the usage line, what it does, then one line per option (wrapped to
// 102 columns), --help last.
class FleetHelp : public CLI::Formatter {
 public:
  // The descriptions start after these columns, which leaves them 102 - 27 = 75 per line.
  static constexpr size_t kNameColumns = 27;
  static constexpr size_t kWidth = 102;

  FleetHelp() { column_width(kNameColumns); }

  // Replaces the library's whole layout, so its option groups do not appear. The help option is
  // among get_options() too; the loop skips it so that it is printed once, at the end.
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    std::string text = "usage: fleet-sim [options]\n" + app->get_description() + "\n";
    for (const CLI::Option* option : app->get_options())
      if (option != app->get_help_ptr())
        text += make_option(option, false);
    return text + make_option(app->get_help_ptr(), false);
  }

  // The long name alone: "--help", not "-h,--help".
  std::string make_option_name(const CLI::Option* option, bool) const override { return option->get_name(); }

  // Words moved onto further lines where the description would pass the width; "(default X)" stays whole.
  std::string make_option_desc(const CLI::Option* option) const override {
    std::istringstream words(option->get_description());
    std::string text, line;
    for (std::string word; words >> word;) {
      std::string value;
      // Splitting at blanks would part "(default" from "60)". The next word is read at once and
      // joined, so the wrapping below sees one word.
      if (word == "(default" && words >> value)
        word += " " + value;
      // The 1 is the blank before the word: after 70 characters a word of 4 still fits (27 + 70 +
      // 1 + 4 = 102), one of 5 moves on. A word too long for any line gets its own, without an
      // empty line before it.
      if (!line.empty() && kNameColumns + line.size() + 1 + word.size() > kWidth) {
        text += line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    return text + line;
  }
};

// The command line's grammar: each option takes one value each time it is given; the values are read
// afterwards, in the order given.
class CommandLine {
 public:
  // The library keeps a reference to each given_[i] and fills it during parse, so given_ gets its
  // full size before the first add_option and must not be resized later. given_[i] belongs to
  // options[i]; the table itself is not kept.
  explicit CommandLine(const std::vector<FleetOption>& options)
      : app_("  The management server's load from a fleet running the plug-in's own cycle (docs/fleet.md).",
             "fleet-sim"),
        given_(options.size()) {
    app_.set_help_flag("-h,--help", "this text");
    // Unknown arguments are gathered in remaining() instead of thrown, so that ParseFleetOptions
    // can word the message.
    app_.allow_extras();
    app_.formatter(std::make_shared<FleetHelp>());
    for (size_t i = 0; i < options.size(); ++i)
      app_.add_option(options[i].name, given_[i],
                      options[i].help + " (default " + options[i].defaultText + ")")
          ->type_name(options[i].valueName)
          ->expected(1)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }

  CLI::App& App() { return app_; }
  const std::vector<std::string>& Given(size_t option) const { return given_[option]; }

 private:
  CLI::App app_;
  std::vector<std::vector<std::string>> given_;
};

// The option an error of the library is about: its message begins with the option's name.
const FleetOption* OptionOfMessage(const std::vector<FleetOption>& options, const std::string& message) {
  // Searching backwards from position 0 tests for a prefix. The colon is part of it, so that
  // "--out" does not claim a message about "--outage".
  for (const FleetOption& option : options)
    if (message.rfind(std::string(option.name) + ":", 0) == 0)
      return &option;
  return nullptr;
}

// What of the options lies outside the simulated span, which runs from the push (09:00 on day 0) to 09:00
// on day `days`: an outage or a push that the span never sees would report a window of no length or
// endpoints that never start. Empty when everything lies within it.
std::string SpanError(const FleetOptions& options) {
  const std::string span = "the span runs from 09:00 on day 0 to 09:00 on day " + Shown(options.days) +
                           " (--days " + Shown(options.days) + ")";
  const int64_t endMs = options.days * kMsPerDay;
  // Only an outage wholly outside is refused. 0:7:2 ends exactly at the push and fails, 0:7:3
  // reaches an hour into the span and passes; one that merely runs past the span's end passes too.
  for (const Outage& outage : options.outages) {
    if (outage.StartMs() >= endMs)
      return "--outage " + outage.Text() + ": starts after the span's end; " + span;
    if (outage.EndMs() <= 0)
      return "--outage " + outage.Text() + ": ends before the push; " + span;
  }
  // A window as long as the span is still allowed: with --days 1 up to 86400 s.
  if (options.pushWindowSeconds * 1000 > endMs)
    return "--push-window-seconds " + Shown(options.pushWindowSeconds) +
           ": the push must end within the span, at most " + Shown(endMs / 1000) + " s (--days " +
           Shown(options.days) + ")";
  // Strictly before the end: with --days 120, day 119.5 passes and day 120 does not.
  if (options.policyChangeDay && *options.policyChangeDay >= options.days)
    return "--policy-change-day " + Shown(*options.policyChangeDay) + ": must lie before day " +
           Shown(options.days) + ", the span's end (--days " + Shown(options.days) + ")";
  return {};
}

}  // namespace

// The table needs a FleetOptions to bind its readers to, but no reader is called here.
std::string FleetUsage() {
  FleetOptions unused;
  CommandLine commandLine(OptionsOf(unused));
  return commandLine.App().help();
}

// Ends in one of three ways: helpAsked set, an error text, or the options filled. Parsing stops at
// the first problem found.
ParsedOptions ParseFleetOptions(const std::vector<std::string>& arguments) {
  FleetOptions options;
  const std::vector<FleetOption> known = OptionsOf(options);
  CommandLine commandLine(known);
  ParsedOptions parsed;
  try {
    // The library takes the arguments last first.
    commandLine.App().parse(std::vector<std::string>(arguments.rbegin(), arguments.rend()));
  } catch (const CLI::CallForHelp&) {
    // CallForHelp is itself a ParseError, so its handler must come first, or --help would be
    // reported as an error.
    parsed.helpAsked = true;
    return parsed;
  } catch (const CLI::ParseError& failure) {
    // Only a wrong number of values for a known option is reworded to say what is expected; other
    // failures keep the library's text.
    const FleetOption* option = OptionOfMessage(known, failure.what());
    parsed.error = option != nullptr && dynamic_cast<const CLI::ArgumentMismatch*>(&failure) != nullptr
                       ? std::string(option->name) + " needs a value: " + option->expected
                       : failure.what();
    return parsed;
  }
  if (!commandLine.App().remaining().empty()) {
    parsed.error = "unknown option " + commandLine.App().remaining().front();
    return parsed;
  }
  // Goes option by option in the table's order, and within one option in the order given. Each
  // repeated value must be usable, even one that a later value replaces.
  for (size_t i = 0; i < known.size(); ++i)
    for (const std::string& value : commandLine.Given(i))
      if (!known[i].read(value)) {
        parsed.error = std::string(known[i].name) + " " + value + ": expected " + known[i].expected;
        return parsed;
      }
  // Must wait until all values are read, as the limits depend on --days, which may stand anywhere
  // on the command line.
  parsed.error = SpanError(options);
  if (!parsed.error.empty())
    return parsed;
  parsed.options = options;
  return parsed;
}

}  // namespace orvel::fleet
