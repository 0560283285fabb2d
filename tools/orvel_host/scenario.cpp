#include "tools/orvel_host/scenario.h"

#include <algorithm>
#include <map>

#include "tools/host_support/whole_number.h"
#include "tools/orvel_host/scenario_keys.h"

namespace orvel::sim {
namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string Join(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names)
    out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Reads entries through the table of keys (scenario_keys.h) and reports a mistake as the file's error.
class Reader {
 public:
  Reader(const std::string& fileName, FileError& error) : fileName_(fileName), error_(error) {}

  bool Fail(const IniEntry& entry, const std::string& message) {
    error_ = FileError{fileName_, entry.line, entry.section, entry.key, message};
    return false;
  }

  // An entry of a base section ([host], [policy], ...) into the scenario.
  bool Base(const IniEntry& entry, Scenario& scenario) { return Read(entry, entry.section, scenario); }

  // An entry of [expect] or [expect.N], checked and kept as an expectation.
  bool Expect(const IniEntry& entry, std::vector<Expectation>& expectations) {
    Scenario unused;
    if (!Read(entry, "expect", unused))
      return false;
    expectations.push_back({entry.key, entry.value, entry.line});
    return true;
  }

  // An entry of [policy.N], [params.N], [user.N] or [server.N] applied to the scenario of run N.
  bool Override(const IniEntry& entry, const std::string& base, Scenario& scenario) {
    const ScenarioKey* row = FindScenarioKey(base, entry.key);
    if (row != nullptr && !row->perRun)
      return Fail(entry, "the " + entry.key + " is the same in every run: set it in [" + base + "]");
    return Read(entry, base, scenario);
  }

 private:
  bool Read(const IniEntry& entry, const std::string& base, Scenario& scenario) {
    const ScenarioKey* row = FindScenarioKey(base, entry.key);
    if (row == nullptr)
      return Fail(entry, UnknownKeyMessage(base));
    const std::string mistake = row->read(entry, scenario);
    return mistake.empty() || Fail(entry, mistake);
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
  const std::optional<int64_t> run = ReadWholeNumber(name.substr(dot + 1), 1, kMaxRuns);
  return {name.substr(0, dot), run ? static_cast<int>(*run) : -1};
}

int RunOf(const IniEntry& entry) {
  return SplitSection(entry.section).second;
}

// Every section known, none twice; a [params] section, even an empty one, gives the message a node.
bool CheckSections(const IniText& ini, const std::string& fileName, Scenario& scenario, FileError& error) {
  const std::vector<std::string> perRun = PerRunSections();
  std::vector<std::string> knownSections = ScenarioSections();
  for (const std::string& base : perRun)
    knownSections.push_back(base + ".N");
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
  return reader.Base(entry, scenario);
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

// A file answer is the whole answer: no text or repeat of its own beside it, in any run.
bool CheckAnswerKeys(const Scenario& scenario, const std::string& fileName, FileError& error) {
  const Server& server = scenario.server;
  if (server.answerFile.empty())
    return true;
  int other = server.answer ? server.answerLine : server.answerRepeat ? server.answerRepeatLine : 0;
  for (const IniEntry& entry : scenario.overrides)
    if (other == 0 && SplitSection(entry.section).first == "server" && entry.key == "answer")
      other = entry.line;
  if (other == 0)
    return true;
  error = FileError{
      fileName, server.answerFileLine, "server", "answer_file",
      "the file is the whole answer: leave out the answer or answer_repeat on line " + std::to_string(other)};
  return false;
}

// With the integrator's own library, the keys that script the double have nothing to script.
bool CheckOwnLibraries(const Scenario& scenario,
                       const std::vector<IniEntry>& entries,
                       const std::string& fileName,
                       FileError& error) {
  for (const IniEntry& entry : entries) {
    const std::string base = SplitSection(entry.section).first;
    const OwnLibrary& own = base == "server" ? scenario.server.own : scenario.user.own;
    if ((base != "server" && base != "user") || own.path.empty() || entry.key == "library_path")
      continue;
    error = FileError{fileName, entry.line, entry.section, entry.key,
                      "scripts the double, but library_path (line " + std::to_string(own.line) +
                          ") runs the integrator's own library: leave it out"};
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> Server::FullAnswer() const {
  if (!answerFile.empty())
    return answerFileBytes;
  if (!answerRepeat)
    return answer;
  const auto [before, after] = AroundRepeat(answer.value_or(std::string()));
  std::string full = before;
  full.reserve(full.size() + answerRepeat->unit.size() * answerRepeat->count + after.size());
  for (uint32_t i = 0; i < answerRepeat->count; ++i)
    full += answerRepeat->unit;
  return full + after;
}

std::pair<std::string, std::string> AroundRepeat(const std::string& answer) {
  const size_t place = answer.find(kRepeatPlace);
  if (place == std::string::npos)
    return {answer, {}};
  return {answer.substr(0, place), answer.substr(place + sizeof kRepeatPlace - 1)};
}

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
  return key.rfind(base + ".", 0) == 0 && ReadWholeNumber(key.substr(base.size() + 1), 2, 1000).has_value();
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
  // A scripted delay is a pause without log lines that belongs to the run: wait out the longest of those
  // the keys' table marks.
  uint32_t longest = 0;
  for (const ScenarioKey& key : ScenarioKeys())
    if (key.delayMs != nullptr)
      longest = std::max(longest, key.delayMs(*this));
  return kBaseQuietMs + longest;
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
  if (!CheckRunSections(*ini, fileName, scenario, error) || !CheckAnswerKeys(scenario, fileName, error) ||
      !CheckOwnLibraries(scenario, ini->entries, fileName, error))
    return std::nullopt;
  Scenario scratch = scenario;
  for (const IniEntry& entry : scenario.overrides)
    if (!reader.Override(entry, SplitSection(entry.section).first, scratch))
      return std::nullopt;
  return scenario;
}

}  // namespace orvel::sim
