#include "tools/orvel_host/scenario.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <map>

namespace orvel::sim {
namespace {

constexpr int kMaxRuns = 20;

const std::vector<std::string> kAttributeNames = {"plcId", "plcCRC", "state"};
const std::vector<std::string> kParamNames = {"cycleTime", "forcetime", "isregist", "registtype",
                                              "stepname",  "revalue",   "org",      "name",
                                              "workid",    "tel",       "mail"};
const std::vector<std::string> kRecordNames = {"crc", "usercode", "name", "time"};

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names)
    out += (out.empty() ? "" : ", ") + name;
  return out;
}

// A whole decimal number in [low, high], nothing else on the line.
std::optional<int64_t> ReadInteger(const std::string& text, int64_t low, int64_t high) {
  if (text.empty())
    return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < low || value > high)
    return std::nullopt;
  return value;
}

// Windows file names compare without regard to ASCII case.
bool SameFileName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

class Reader {
 public:
  Reader(const std::string& fileName, FileError& error) : fileName_(fileName), error_(error) {}

  bool Fail(const IniEntry& entry, const std::string& message) {
    error_ = FileError{fileName_, entry.line, entry.section, entry.key, message};
    return false;
  }

  bool Integer(const IniEntry& entry, int64_t low, int64_t high, int64_t& out) {
    const std::optional<int64_t> value = ReadInteger(entry.value, low, high);
    if (!value)
      return Fail(entry, "'" + entry.value + "' is not a whole number from " + std::to_string(low) + " to " +
                             std::to_string(high));
    out = *value;
    return true;
  }

  template <typename T>
  bool Number(const IniEntry& entry, T& out) {
    return Number(entry, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), out);
  }

  template <typename T>
  bool Number(const IniEntry& entry, int64_t low, int64_t high, T& out) {
    int64_t value = 0;
    if (!Integer(entry, low, high, value))
      return false;
    out = static_cast<T>(value);
    return true;
  }

  bool Host(const IniEntry& entry, HostSettings& host) {
    if (entry.key == "runs")
      return Number(entry, 1, kMaxRuns, host.runs);
    if (entry.key == "wait_ms")
      return Number(entry, 100, 600000, host.waitMs);
    if (entry.key == "quiet_ms") {
      uint32_t quiet = 0;
      if (!Number(entry, 50, 600000, quiet))
        return false;
      host.quietMs = quiet;
      return true;
    }
    if (entry.key == "plugin") {
      if (entry.value.empty())
        return Fail(entry, "names no file");
      host.plugin = entry.value;
      host.pluginLine = entry.line;
      return true;
    }
    if (entry.key == "notify_result")
      return Number(entry, host.notifyResult);
    if (entry.key == "call_timeout_ms")
      return Number(entry, 100, 3600000, host.callTimeoutMs);
    if (entry.key == "preload")
      return Preload(entry, host);
    return Unknown(entry,
                   {"runs", "wait_ms", "quiet_ms", "plugin", "notify_result", "call_timeout_ms", "preload"});
  }

  // "a.dll, sub\\b.dll": comma-separated, blanks around each entry dropped. Two entries with one file
  // name would be one file in the agent folder.
  bool Preload(const IniEntry& entry, HostSettings& host) {
    std::vector<std::string> names;
    for (size_t start = 0; start <= entry.value.size();) {
      const size_t comma = std::min(entry.value.find(',', start), entry.value.size());
      const std::string item = Trim(entry.value.substr(start, comma - start));
      if (item.empty() || PreloadFileName(item).empty())
        return Fail(entry, "'" + entry.value + "' has an empty entry (give DLLs separated by commas)");
      for (const std::string& earlier : names)
        if (SameFileName(PreloadFileName(earlier), PreloadFileName(item)))
          return Fail(entry, "'" + earlier + "' and '" + item + "' have the same file name");
      names.push_back(item);
      start = comma + 1;
    }
    host.preload = names;
    host.preloadLine = entry.line;
    return true;
  }

  bool Policy(const IniEntry& entry, Scenario& scenario) {
    if (entry.key == "functionId")
      return Number(entry, scenario.functionId);
    if (!Contains(kAttributeNames, entry.key))
      return Unknown(entry, {"plcId", "plcCRC", "state", "functionId"});
    Set(scenario.attributes, entry);
    return true;
  }

  bool Params(const IniEntry& entry, NamedTexts& params) {
    if (!Contains(kParamNames, entry.key))
      return Unknown(entry, kParamNames);
    Set(params, entry);
    return true;
  }

  bool Variant(const IniEntry& entry,
               const std::vector<std::pair<std::string, LibraryVariant>>& variants,
               LibraryVariant& out) {
    std::vector<std::string> names;
    for (const auto& [name, variant] : variants) {
      if (entry.value == name) {
        out = variant;
        return true;
      }
      names.push_back(name);
    }
    return Fail(entry, "'" + entry.value + "' is not one of " + Join(names));
  }

  bool User(const IniEntry& entry, UserLookup& user) {
    if (entry.key == "library")
      return Variant(entry,
                     {{"present", LibraryVariant::kPresent},
                      {"missing", LibraryVariant::kMissing},
                      {"not_a_library", LibraryVariant::kNotALibrary},
                      {"no_export", LibraryVariant::kWithoutExport}},
                     user.library);
    if (entry.key == "employee_number") {
      if (entry.value.size() > 511)
        return Fail(entry, "the library's buffer holds at most 511 bytes");
      user.employeeNumber = entry.value;
      return true;
    }
    if (entry.key == "result")
      return Number(entry, user.result);
    if (entry.key == "delay_ms")
      return Number(entry, 0, 600000, user.delayMs);
    return Unknown(entry, {"library", "employee_number", "result", "delay_ms"});
  }

  bool ServerEntry(const IniEntry& entry, Server& server) {
    if (entry.key == "library")
      return Variant(entry,
                     {{"present", LibraryVariant::kPresent},
                      {"missing", LibraryVariant::kMissing},
                      {"not_a_library", LibraryVariant::kNotALibrary},
                      {"no_create", LibraryVariant::kWithoutCreate},
                      {"no_send", LibraryVariant::kWithoutSend}},
                     server.library);
    if (entry.key == "interface") {
      if (entry.value != "null" && entry.value != "object")
        return Fail(entry, "'" + entry.value + "' is not one of object, null");
      server.nullInterface = entry.value == "null";
      return true;
    }
    if (entry.key == "status")
      return Number(entry, server.status);
    if (entry.key == "answer") {
      server.answer = entry.value;
      return true;
    }
    if (entry.key == "delay_ms")
      return Number(entry, 0, 600000, server.delayMs);
    if (entry.key == "accept")
      return Number(entry, server.accept);
    return Unknown(entry, {"library", "interface", "status", "answer", "delay_ms", "accept"});
  }

  bool Expect(const IniEntry& entry, std::vector<Expectation>& expectations) {
    const std::string& key = entry.key;
    const bool known = key == "request" || key == "reginfo" || key == "notifications" || key == "requests" ||
                       (key.rfind("record.", 0) == 0 && key.size() > 7) || IsLogKey(key, "log") ||
                       IsLogKey(key, "log.none");
    if (!known)
      return Fail(entry,
                  "unknown key (known here: request, reginfo, requests, notifications, record.<key>, log, "
                  "log.2, ..., log.none, log.none.2, ...)");
    if ((key == "notifications" || key == "requests") && !ReadInteger(entry.value, 0, 1000))
      return Fail(entry, "'" + entry.value + "' is not a whole number from 0 to 1000");
    if (IsLogKey(key, "log") && entry.value == kAbsentValue)
      return Fail(entry, "'absent' is for request, reginfo and record.<key>: use log.none = TEXT");
    expectations.push_back({key, entry.value, entry.line});
    return true;
  }

  // An entry of [policy.N], [params.N], [user.N] or [server.N] applied to the scenario of run N.
  bool Override(const IniEntry& entry, const std::string& base, Scenario& scenario) {
    if ((base == "user" || base == "server") && entry.key == "library")
      return Fail(entry, "the library is the same in every run: set it in [" + base + "]");
    if (base == "policy")
      return Policy(entry, scenario);
    if (base == "params") {
      if (!scenario.params)
        scenario.params.emplace();
      return Params(entry, *scenario.params);
    }
    if (base == "user")
      return User(entry, scenario.user);
    return ServerEntry(entry, scenario.server);
  }

  bool Record(const IniEntry& entry, Scenario& scenario) {
    if (entry.key == "folder") {
      if (entry.value != "present" && entry.value != "missing")
        return Fail(entry, "'" + entry.value + "' is not one of present, missing");
      scenario.recordFolderMissing = entry.value == "missing";
    } else if (Contains(kRecordNames, entry.key)) {
      scenario.record.emplace_back(entry.key, entry.value);
    } else {
      std::vector<std::string> known = kRecordNames;
      known.push_back("folder");
      return Unknown(entry, known);
    }
    if (scenario.recordFolderMissing && !scenario.record.empty())
      return Fail(entry, "a record without its folder holds no values");
    return true;
  }

  bool Unknown(const IniEntry& entry, const std::vector<std::string>& known) {
    return Fail(entry, "unknown key (known here: " + Join(known) + ")");
  }

 private:
  static void Set(NamedTexts& texts, const IniEntry& entry) {
    for (auto& [name, value] : texts)
      if (name == entry.key) {
        value = entry.value;
        return;
      }
    texts.emplace_back(entry.key, entry.value);
  }

  const std::string& fileName_;
  FileError& error_;
};

// "params.2" gives "params" and 2; a name without a run number gives itself and 0; -1 for a number that
// is not a whole number from 1 to the most runs.
std::pair<std::string, int> SplitSection(const std::string& name) {
  const size_t dot = name.find('.');
  if (dot == std::string::npos)
    return {name, 0};
  const std::optional<int64_t> run = ReadInteger(name.substr(dot + 1), 1, kMaxRuns);
  return {name.substr(0, dot), run ? static_cast<int>(*run) : -1};
}

int RunOf(const IniEntry& entry) {
  return SplitSection(entry.section).second;
}

// Every section known, none twice; a [params] section, even an empty one, gives the message a node.
bool CheckSections(const IniText& ini, const std::string& fileName, Scenario& scenario, FileError& error) {
  const std::vector<std::string> knownSections = {"host",     "policy", "params",   "user",
                                                  "server",   "record", "expect",   "policy.N",
                                                  "params.N", "user.N", "server.N", "expect.N"};
  const std::vector<std::string> perRun = {"policy", "params", "user", "server", "expect"};
  std::map<std::string, int> seenSections;
  for (const IniSection& section : ini.sections) {
    const auto [base, run] = SplitSection(section.name);
    const bool known = run == 0 ? Contains(knownSections, base) : Contains(perRun, base);
    if (!known || run < 0) {
      error = FileError{fileName,
                        section.line,
                        section.name,
                        {},
                        run < 0 ? "the run number is not a whole number from 1 to " + std::to_string(kMaxRuns)
                                : "unknown section (known: " + Join(knownSections) + ")"};
      return false;
    }
    if (!seenSections.emplace(section.name, section.line).second) {
      error = FileError{
          fileName,
          section.line,
          section.name,
          {},
          "section appears twice (first on line " + std::to_string(seenSections[section.name]) + ")"};
      return false;
    }
    if (section.name == "params")
      scenario.params.emplace();
  }
  return true;
}

// One entry into its place: a base section's value into the scenario, a run's override or expectation
// aside; [expect]'s entries into `lastRunExpectations`, as the last run is not known yet.
bool ReadEntry(const IniEntry& entry,
               Reader& reader,
               Scenario& scenario,
               std::vector<IniEntry>& lastRunExpectations) {
  const auto [base, run] = SplitSection(entry.section);
  if ((base == "user" && entry.key == "employee_number") || entry.section == "record")
    scenario.codePageTexts.push_back(entry);
  if (base == "expect" && run == 0) {
    lastRunExpectations.push_back(entry);
    return true;
  }
  if (base == "expect")
    return reader.Expect(entry, scenario.expectations[run]);
  if (run > 0) {
    scenario.overrides.push_back(entry);
    return true;
  }
  if (entry.section == "host")
    return reader.Host(entry, scenario.host);
  if (entry.section == "policy")
    return reader.Policy(entry, scenario);
  if (entry.section == "params")
    return reader.Params(entry, *scenario.params);
  if (entry.section == "user")
    return reader.User(entry, scenario.user);
  if (entry.section == "server")
    return reader.ServerEntry(entry, scenario.server);
  return reader.Record(entry, scenario);
}

// Every entry read, no key twice in a section.
bool ReadEntries(const IniText& ini,
                 Reader& reader,
                 Scenario& scenario,
                 std::vector<IniEntry>& lastRunExpectations) {
  std::map<std::pair<std::string, std::string>, int> seenKeys;
  for (const IniEntry& entry : ini.entries) {
    const auto [first, isNew] = seenKeys.emplace(std::make_pair(entry.section, entry.key), entry.line);
    if (!isNew)
      return reader.Fail(entry, "key appears twice (first on line " + std::to_string(first->second) + ")");
    if (!ReadEntry(entry, reader, scenario, lastRunExpectations))
      return false;
  }
  return true;
}

// No section of a run after the last one.
bool CheckRunSections(const IniText& ini,
                      const std::string& fileName,
                      const Scenario& scenario,
                      FileError& error) {
  for (const IniSection& section : ini.sections)
    if (SplitSection(section.name).second > scenario.host.runs) {
      error = FileError{fileName,
                        section.line,
                        section.name,
                        {},
                        "the scenario has only " + std::to_string(scenario.host.runs) + " run(s)"};
      return false;
    }
  return true;
}

}  // namespace

std::string PreloadFileName(const std::string& entry) {
  const size_t separator = entry.find_last_of("\\/:");
  return separator == std::string::npos ? entry : entry.substr(separator + 1);
}

bool IsKitPreloadName(const std::string& entry) {
  return PreloadFileName(entry) == entry;
}

bool IsLogKey(const std::string& key, const std::string& base) {
  if (key == base)
    return true;
  return key.rfind(base + ".", 0) == 0 && ReadInteger(key.substr(base.size() + 1), 2, 1000).has_value();
}

Scenario Scenario::ForRun(int number) const {
  Scenario run = *this;
  FileError ignored;
  Reader reader(file, ignored);
  for (const IniEntry& entry : overrides)
    if (RunOf(entry) == number)
      reader.Override(entry, SplitSection(entry.section).first, run);
  return run;
}

bool Scenario::LibrariesChangeAt(int number) const {
  for (const IniEntry& entry : overrides) {
    const auto [base, run] = SplitSection(entry.section);
    if ((base == "user" || base == "server") && (run == number || run == number - 1))
      return true;
  }
  return false;
}

uint32_t Scenario::EffectiveQuietMs() const {
  if (host.quietMs)
    return *host.quietMs;
  // A scripted delay is a pause without log lines that belongs to the run: wait it out.
  return 1500 + std::max(user.delayMs, server.delayMs);
}

std::optional<Scenario> ParseScenario(const std::string& text,
                                      const std::string& fileName,
                                      FileError& error) {
  const std::optional<IniText> ini = ReadIniText(text, fileName, error);
  if (!ini)
    return std::nullopt;

  Scenario scenario;
  scenario.file = fileName;
  Reader reader(fileName, error);
  std::vector<IniEntry> lastRunExpectations;
  if (!CheckSections(*ini, fileName, scenario, error) ||
      !ReadEntries(*ini, reader, scenario, lastRunExpectations))
    return std::nullopt;
  // [expect] and the overrides are checked once the number of runs is known, wherever [host] stands.
  for (const IniEntry& entry : lastRunExpectations)
    if (!reader.Expect(entry, scenario.expectations[scenario.host.runs]))
      return std::nullopt;
  if (!CheckRunSections(*ini, fileName, scenario, error))
    return std::nullopt;
  Scenario scratch = scenario;
  for (const IniEntry& entry : scenario.overrides)
    if (!reader.Override(entry, SplitSection(entry.section).first, scratch))
      return std::nullopt;
  return scenario;
}

}  // namespace orvel::sim
