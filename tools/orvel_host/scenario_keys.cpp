#include "tools/orvel_host/scenario_keys.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <utility>

#include "tools/doubles/common/script_keys.h"
#include "tools/host_support/whole_number.h"
#include "tools/orvel_host/utf8_text.h"
#include "tools/orvel_host/wide_text.h"

namespace orvel::sim {
namespace {

namespace registration = doubles::registration;
namespace user_lookup = doubles::user_lookup;

using Variants = std::vector<std::pair<std::string_view, LibraryVariant>>;

std::string Join(const std::vector<std::string_view>& names) {
  std::string out;
  for (const std::string_view name : names)
    out += std::string(out.empty() ? "" : ", ") + std::string(name);
  return out;
}

// A whole number from `low` to `high` into `out`.
template <typename T>
std::string Whole(const IniEntry& entry, int64_t low, int64_t high, T& out) {
  // The cast below is unchecked, so `low` and `high` must fit T. On a mistake `out` keeps the
  // value it had.
  const std::optional<int64_t> value = ReadWholeNumber(entry.value, low, high);
  if (!value)
    return "'" + entry.value + "' is not a whole number from " + std::to_string(low) + " to " +
           std::to_string(high);
  out = static_cast<T>(*value);
  return {};
}

// Any whole number of the field's type.
template <typename T>
std::string Whole(const IniEntry& entry, T& out) {
  // The bounds come from the field itself: an int16_t such as functionId takes -32768 to 32767.
  // T's whole range must fit int64_t, so an unsigned 64-bit field would not do.
  return Whole(entry, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), out);
}

// The match is exact, case included. Names passed on the way are collected, so that when none
// matches the message can list them all; `out` is then left alone.
std::string Variant(const IniEntry& entry, const Variants& variants, LibraryVariant& out) {
  std::vector<std::string_view> names;
  for (const auto& [name, variant] : variants) {
    if (entry.value == name) {
      out = variant;
      return {};
    }
    names.push_back(name);
  }
  return "'" + entry.value + "' is not one of " + Join(names);
}

// A text of the message: a run's section replaces the base section's value.
std::string SetText(const IniEntry& entry, NamedTexts& texts) {
  // Replacing in place keeps the text's position: with plcId=1, state=2 in the base, plcId=5 gives
  // plcId=5, state=2. A name not there yet goes to the end.
  for (auto& [name, value] : texts)
    if (name == entry.key) {
      value = entry.value;
      return {};
    }
  texts.emplace_back(entry.key, entry.value);
  return {};
}

std::string Attribute(const IniEntry& entry, Scenario& scenario) {
  return SetText(entry, scenario.attributes);
}

std::string Parameter(const IniEntry& entry, Scenario& scenario) {
  // The first parameter read creates the list, whichever section it comes from; an empty optional
  // would mean a message without a parameter node.
  if (!scenario.params)
    scenario.params.emplace();
  return SetText(entry, *scenario.params);
}

// A record whose folder is missing holds nothing, and neither does a folder in the record's place.
std::string RecordWithoutItsFolder(const Scenario& scenario) {
  if (scenario.recordFolderMissing && !scenario.record.empty())
    return "a record without its folder holds no values";
  if (scenario.recordIsFolder && !scenario.record.empty())
    return "a folder in the record's place holds no values";
  if (scenario.recordIsFolder && scenario.recordFolderMissing)
    return "a folder in the record's place needs the vesk folder";
  return {};
}

std::string RecordEntry(const IniEntry& entry, Scenario& scenario) {
  // Appended without a search for an earlier entry of the same key, unlike SetText: the [record]
  // rows are kOnce, so no run's section replaces a value here.
  scenario.record.emplace_back(entry.key, entry.value);
  return RecordWithoutItsFolder(scenario);
}

std::string RecordFolder(const IniEntry& entry, Scenario& scenario) {
  if (entry.value != "present" && entry.value != "missing")
    return "'" + entry.value + "' is not one of present, missing";
  scenario.recordFolderMissing = entry.value == "missing";
  return RecordWithoutItsFolder(scenario);
}

std::string RecordFileKind(const IniEntry& entry, Scenario& scenario) {
  if (entry.value != "present" && entry.value != "folder")
    return "'" + entry.value + "' is not one of present, folder";
  scenario.recordIsFolder = entry.value == "folder";
  return RecordWithoutItsFolder(scenario);
}

std::string Count(const IniEntry& entry, Scenario&) {
  // The number is only checked here and not stored; the expectation keeps its text.
  if (!ReadWholeNumber(entry.value, 0, 1000))
    return "'" + entry.value + "' is not a whole number from 0 to 1000";
  return {};
}

// For [expect] keys where any text, even an empty one, is a valid expectation.
std::string AnyText(const IniEntry&, Scenario&) {
  return {};
}

std::string LogText(const IniEntry& entry, Scenario&) {
  // For a log key the word would be searched for as ordinary text, so a scenario meaning "no such
  // line" would in fact demand a line containing "absent".
  if (entry.value == kAbsentValue)
    return "'absent' is for request, reginfo and record.<key>: use log.none = TEXT";
  return {};
}

// A value GetPrivateProfileStringW gives back unchanged: no line break or other control character, no
// blank at either end (the profile functions drop them) and no quotes around it (they drop those too).
bool SurvivesProfile(const std::wstring& value) {
  // Also keeps front() and back() below from being called on an empty string.
  if (value.empty())
    return true;
  for (const wchar_t c : value)
    if (c < 0x20)
      return false;
  if (value.front() == L' ' || value.back() == L' ')
    return false;
  // Two characters are needed for a pair of quotes: a lone " is kept as text, and so is "ab' with
  // unequal ends, while "ab" and 'ab' are not.
  return !(value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
           value.back() == value.front());
}

// The entry of a text value: as text when the profile functions give it back unchanged, else as hex.
void TextEntry(ScriptEntries& script, const wchar_t* key, const wchar_t* hexKey, const std::string& value) {
  // Invalid UTF-8 is replaced in this conversion, so the original bytes are tested as well;
  // otherwise a replaced text could pass as the real one. The hex form carries the bytes as they
  // were. Exactly one of the two keys is written: "a b" goes under `key`, " ab" with its leading
  // blank under `hexKey`.
  const std::wstring text = Utf8ToWideReplacing(value);
  if (FirstInvalidUtf8(value) == std::string::npos && SurvivesProfile(text))
    script.emplace_back(key, text);
  else
    script.emplace_back(hexKey, Utf8ToWideReplacing(HexBytes(value)));
}

// int64_t takes both the signed results and the unsigned delays without changing their value.
void Number(ScriptEntries& script, const wchar_t* key, int64_t value) {
  script.emplace_back(key, std::to_wstring(value));
}

// The readers of the keys: each puts the value into its field.
std::string Runs(const IniEntry& entry, Scenario& scenario) {
  return Whole(entry, 1, kMaxRuns, scenario.host.runs);
}

std::string WaitMs(const IniEntry& entry, Scenario& scenario) {
  return Whole(entry, 100, 600000, scenario.host.waitMs);
}

std::string NotifyResult(const IniEntry& entry, Scenario& scenario) {
  return Whole(entry, scenario.host.notifyResult);
}

std::string CallTimeoutMs(const IniEntry& entry, Scenario& scenario) {
  return Whole(entry, 100, 3600000, scenario.host.callTimeoutMs);
}

std::string FunctionId(const IniEntry& entry, Scenario& scenario) {
  return Whole(entry, scenario.functionId);
}

std::string UserResult(const IniEntry& entry, Scenario& scenario) {
  return Whole(entry, scenario.user.result);
}

std::string UserDelayMs(const IniEntry& entry, Scenario& scenario) {
  return Whole(entry, 0, 600000, scenario.user.delayMs);
}

std::string Status(const IniEntry& entry, Scenario& scenario) {
  return Whole(entry, scenario.server.status);
}

std::string ServerDelayMs(const IniEntry& entry, Scenario& scenario) {
  return Whole(entry, 0, 600000, scenario.server.delayMs);
}

std::string Accept(const IniEntry& entry, Scenario& scenario) {
  return Whole(entry, scenario.server.accept);
}

std::string AcceptDelayMs(const IniEntry& entry, Scenario& scenario) {
  return Whole(entry, 0, 600000, scenario.server.acceptDelayMs);
}

std::string QuietMs(const IniEntry& entry, Scenario& scenario) {
  uint32_t quiet = 0;
  // Read into a plain number first, so that a mistake leaves the optional as it was instead of
  // giving it a value.
  std::string mistake = Whole(entry, 50, 600000, quiet);
  if (mistake.empty())
    scenario.host.quietMs = quiet;
  return mistake;
}

std::string Plugin(const IniEntry& entry, Scenario& scenario) {
  // An empty `plugin` field stands for the default plug-in, so a key that is written must name
  // something.
  if (entry.value.empty())
    return "names no file";
  scenario.host.plugin = entry.value;
  scenario.host.pluginLine = entry.line;
  return {};
}

// Windows file names compare without regard to ASCII case.
bool SameFileName(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal takes no end for `b` and would read past a
  // shorter one. tolower needs the cast: a negative char, as in UTF-8 text beyond ASCII, is
  // outside its domain.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// "a.dll, sub\\b.dll": comma-separated, blanks around each entry dropped. Two entries with one file name
// would be one file in the agent folder.
std::string Preload(const IniEntry& entry, Scenario& scenario) {
  std::vector<std::string> names;
  // `<=` lets a trailing comma be noticed: in "a.dll," the comma is at 5, so `start` becomes 6,
  // equal to the size, and the empty last item is refused. An empty value fails the same way.
  // Without the comma `start` also becomes 6, but the size is 5 and the loop ends.
  for (size_t start = 0; start <= entry.value.size();) {
    // With no further comma find gives npos, which min turns into the end of the text.
    const size_t comma = std::min(entry.value.find(',', start), entry.value.size());
    const std::string item = Trim(entry.value.substr(start, comma - start));
    if (item.empty() || PreloadFileName(item).empty())
      return "'" + entry.value + "' has an empty entry (give DLLs separated by commas)";
    // File name parts are compared, not whole entries: "x.dll, sub\X.dll" is refused although the
    // two paths differ.
    for (const std::string& earlier : names)
      if (SameFileName(PreloadFileName(earlier), PreloadFileName(item)))
        return "'" + earlier + "' and '" + item + "' have the same file name";
    names.push_back(item);
    start = comma + 1;
  }
  // Stored only once the whole list has passed, so a mistake leaves the earlier settings
  // untouched.
  scenario.host.preload = names;
  scenario.host.preloadLine = entry.line;
  return {};
}

std::string UserLibrary(const IniEntry& entry, Scenario& scenario) {
  // The two library readers share one enum but accept different names: no_export belongs to this
  // library, no_create and no_send to the server's.
  return Variant(entry,
                 {{"present", LibraryVariant::kPresent},
                  {"missing", LibraryVariant::kMissing},
                  {"not_a_library", LibraryVariant::kNotALibrary},
                  {"no_export", LibraryVariant::kWithoutExport}},
                 scenario.user.library);
}

std::string EmployeeNumber(const IniEntry& entry, Scenario& scenario) {
  // Counts UTF-8 bytes, not characters: 170 characters of three bytes make 510 and pass, 171 make
  // 513 and are refused.
  if (entry.value.size() > 511)
    return "the library's buffer holds at most 511 bytes";
  scenario.user.employeeNumber = entry.value;
  return {};
}

std::string ServerLibrary(const IniEntry& entry, Scenario& scenario) {
  return Variant(entry,
                 {{"present", LibraryVariant::kPresent},
                  {"missing", LibraryVariant::kMissing},
                  {"not_a_library", LibraryVariant::kNotALibrary},
                  {"no_create", LibraryVariant::kWithoutCreate},
                  {"no_send", LibraryVariant::kWithoutSend}},
                 scenario.server.library);
}

std::string OwnLibraryPath(const IniEntry& entry, OwnLibrary& own) {
  if (entry.value.empty())
    return "names no file";
  own = OwnLibrary{entry.value, entry.line};
  return {};
}

std::string ServerLibraryPath(const IniEntry& entry, Scenario& scenario) {
  return OwnLibraryPath(entry, scenario.server.own);
}

std::string UserLibraryPath(const IniEntry& entry, Scenario& scenario) {
  return OwnLibraryPath(entry, scenario.user.own);
}

std::string Interface(const IniEntry& entry, Scenario& scenario) {
  if (entry.value != "null" && entry.value != "object")
    return "'" + entry.value + "' is not one of object, null";
  scenario.server.nullInterface = entry.value == "null";
  return {};
}

std::string Answer(const IniEntry& entry, Scenario& scenario) {
  scenario.server.answer = entry.value;
  scenario.server.answerLine = entry.line;
  return {};
}

std::string AnswerFile(const IniEntry& entry, Scenario& scenario) {
  if (entry.value.empty())
    return "names no file";
  scenario.server.answerFile = entry.value;
  scenario.server.answerFileLine = entry.line;
  return {};
}

// "N TEXT": the count, one blank, and the text to repeat, all of the rest (quote the value to make it
// blanks: "1000  ").
std::string AnswerRepeatKey(const IniEntry& entry, Scenario& scenario) {
  const size_t blank = entry.value.find(' ');
  const std::string form =
      "'" + entry.value + "' is not a count and a text to repeat (answer_repeat = N TEXT)";
  if (blank == std::string::npos || blank + 1 >= entry.value.size())
    return form;
  const std::optional<int64_t> count = ReadWholeNumber(entry.value.substr(0, blank), 1, kMaxAnswerBytes);
  if (!count)
    return form + ": the count is not a whole number from 1 to " + std::to_string(kMaxAnswerBytes);
  AnswerRepeat repeat{static_cast<uint32_t>(*count), entry.value.substr(blank + 1)};
  if (repeat.unit.size() * repeat.count > kMaxAnswerBytes)
    return "the answer would be longer than " + std::to_string(kMaxAnswerBytes) + " bytes";
  scenario.server.answerRepeat = repeat;
  scenario.server.answerRepeatLine = entry.line;
  return {};
}

// What the doubles read of the scenario.
void UserResultScript(const Scenario& scenario, ScriptEntries& script) {
  // Written even when the scenario leaves the key out, with the field's default. The other plain
  // number writers below do the same.
  Number(script, user_lookup::kResult, scenario.user.result);
}

void UserDelayScript(const Scenario& scenario, ScriptEntries& script) {
  Number(script, user_lookup::kDelayMs, scenario.user.delayMs);
}

void StatusScript(const Scenario& scenario, ScriptEntries& script) {
  Number(script, registration::kStatus, scenario.server.status);
}

void ServerDelayScript(const Scenario& scenario, ScriptEntries& script) {
  Number(script, registration::kDelayMs, scenario.server.delayMs);
}

void AcceptScript(const Scenario& scenario, ScriptEntries& script) {
  Number(script, registration::kAccept, scenario.server.accept);
}

void AcceptDelayScript(const Scenario& scenario, ScriptEntries& script) {
  Number(script, registration::kAcceptDelayMs, scenario.server.acceptDelayMs);
}

// The pauses the delay keys script.
uint32_t UserDelay(const Scenario& scenario) {
  return scenario.user.delayMs;
}

uint32_t ServerDelay(const Scenario& scenario) {
  return scenario.server.delayMs;
}

uint32_t AcceptDelay(const Scenario& scenario) {
  return scenario.server.acceptDelayMs;
}

void NumberScript(const Scenario& scenario, ScriptEntries& script) {
  // Without a number the script gets no entry for it; an empty number still gets one, with empty
  // text.
  if (scenario.user.employeeNumber)
    TextEntry(script, user_lookup::kNumber, user_lookup::kNumberHex, *scenario.user.employeeNumber);
}

void CreateNullScript(const Scenario& scenario, ScriptEntries& script) {
  // Only the null case is written; for "object" the script has no such entry.
  if (scenario.server.nullInterface)
    Number(script, registration::kCreateNull, 1);
}

void AnswerScript(const Scenario& scenario, ScriptEntries& script) {
  const Server& server = scenario.server;
  if (!server.answerFile.empty()) {
    // The double reads the scenario's file itself, however long it is.
    script.emplace_back(registration::kAnswerFile, server.answerFilePath);
    return;
  }
  if (server.answer && server.answerRepeat) {
    // The double writes the unit between the two parts.
    const auto [before, after] = AroundRepeat(*server.answer);
    TextEntry(script, registration::kAnswer, registration::kAnswerHex, before);
    TextEntry(script, registration::kAnswerEnd, registration::kAnswerEndHex, after);
  } else if (server.answer) {
    TextEntry(script, registration::kAnswer, registration::kAnswerHex, *server.answer);
  } else if (!server.answerRepeat) {
    Number(script, registration::kAnswerNull, 1);
  }
}

// The repeat as the double generates it: the unit and its count, not the long text.
void AnswerRepeatScript(const Scenario& scenario, ScriptEntries& script) {
  const std::optional<AnswerRepeat>& repeat = scenario.server.answerRepeat;
  if (!repeat || !scenario.server.answerFile.empty())
    return;
  TextEntry(script, registration::kAnswerUnit, registration::kAnswerUnitHex, repeat->unit);
  Number(script, registration::kAnswerRepeat, repeat->count);
}

// Whether a run's own section may set the key.
constexpr bool kEveryRun = true;
// For settings that hold for the whole session, such as the plug-in, the library builds and the
// record before the first run.
constexpr bool kOnce = false;

ScenarioKey Key(std::string_view section,
                std::string_view name,
                std::string (*read)(const IniEntry&, Scenario&),
                bool perRun,
                void (*script)(const Scenario&, ScriptEntries&) = nullptr) {
  return ScenarioKey{section, name, {}, nullptr, read, perRun, script, nullptr};
}

// A key whose double blocks for the key's time before it returns: the quiet time waits it out.
ScenarioKey DelayKey(std::string_view section,
                     std::string_view name,
                     std::string (*read)(const IniEntry&, Scenario&),
                     void (*script)(const Scenario&, ScriptEntries&),
                     uint32_t (*delayMs)(const Scenario&)) {
  return ScenarioKey{section, name, {}, nullptr, read, kEveryRun, script, delayMs};
}

bool IsRecordKey(const std::string& key) {
  // The size test refuses a bare "record.", which is 7 characters long. Whatever follows the dot
  // is accepted, not just the keys [record] knows.
  return key.rfind("record.", 0) == 0 && key.size() > 7;
}

bool IsLogLineKey(const std::string& key) {
  // "log.none" does not belong here, since after "log." a number has to follow; the two families
  // therefore never claim the same key.
  return IsLogKey(key, "log");
}

bool IsNoLogLineKey(const std::string& key) {
  return IsLogKey(key, "log.none");
}

// A family of [expect] keys, such as "log", "log.2", ...
ScenarioKey Family(std::string_view name,
                   std::string_view shown,
                   bool (*matches)(const std::string& key),
                   std::string (*read)(const IniEntry&, Scenario&)) {
  return ScenarioKey{"expect", name, shown, matches, read, kEveryRun, nullptr, nullptr};
}

const std::vector<ScenarioKey> kKeys = {
    // [host]: how orvel-host drives the plug-in.
    Key("host", "runs", Runs, kOnce),
    Key("host", "wait_ms", WaitMs, kOnce),
    Key("host", "quiet_ms", QuietMs, kOnce),
    Key("host", "plugin", Plugin, kOnce),
    Key("host", "notify_result", NotifyResult, kOnce),
    Key("host", "call_timeout_ms", CallTimeoutMs, kOnce),
    Key("host", "preload", Preload, kOnce),

    // [policy]: the execute message's attributes.
    Key("policy", "plcId", Attribute, kEveryRun),
    Key("policy", "plcCRC", Attribute, kEveryRun),
    Key("policy", "state", Attribute, kEveryRun),
    Key("policy", "functionId", FunctionId, kEveryRun),

    // [params]: the message's parameter node.
    Key("params", "cycleTime", Parameter, kEveryRun),
    Key("params", "forcetime", Parameter, kEveryRun),
    Key("params", "isregist", Parameter, kEveryRun),
    Key("params", "registtype", Parameter, kEveryRun),
    Key("params", "stepname", Parameter, kEveryRun),
    Key("params", "revalue", Parameter, kEveryRun),
    Key("params", "org", Parameter, kEveryRun),
    Key("params", "name", Parameter, kEveryRun),
    Key("params", "workid", Parameter, kEveryRun),
    Key("params", "tel", Parameter, kEveryRun),
    Key("params", "mail", Parameter, kEveryRun),

    // [user]: the user-lookup library double; `library` picks the layout's build of it.
    Key("user", "library", UserLibrary, kOnce),
    // The integrator's own NAXGetUserDll.dll instead of the double; none of the double's keys then.
    Key("user", "library_path", UserLibraryPath, kOnce),
    Key("user", "employee_number", EmployeeNumber, kEveryRun, NumberScript),
    Key("user", "result", UserResult, kEveryRun, UserResultScript),
    DelayKey("user", "delay_ms", UserDelayMs, UserDelayScript, UserDelay),

    // [server]: the registration library double; `library` picks the layout's build of it.
    Key("server", "library", ServerLibrary, kOnce),
    // The integrator's own kelmRegist.dll, behind the recording proxy; none of the double's keys then.
    Key("server", "library_path", ServerLibraryPath, kOnce),
    Key("server", "interface", Interface, kEveryRun, CreateNullScript),
    Key("server", "status", Status, kEveryRun, StatusScript),
    Key("server", "answer", Answer, kEveryRun, AnswerScript),
    Key("server", "answer_repeat", AnswerRepeatKey, kOnce, AnswerRepeatScript),
    Key("server", "answer_file", AnswerFile, kOnce),
    DelayKey("server", "delay_ms", ServerDelayMs, ServerDelayScript, ServerDelay),
    Key("server", "accept", Accept, kEveryRun, AcceptScript),
    DelayKey("server", "accept_delay_ms", AcceptDelayMs, AcceptDelayScript, AcceptDelay),

    // [record]: vesk\orvel.ini's [SYSTEM] before the first run.
    Key("record", "crc", RecordEntry, kOnce),
    Key("record", "usercode", RecordEntry, kOnce),
    Key("record", "name", RecordEntry, kOnce),
    Key("record", "time", RecordEntry, kOnce),
    // Whether the "vesk" folder is there at all: without it neither the record nor the user-lookup
    // library.
    Key("record", "folder", RecordFolder, kOnce),
    // Whether the record is a file, or a folder by its name, which the profile functions can neither read
    // nor write.
    Key("record", "file", RecordFileKind, kOnce),

    // [expect], [expect.N]: what a run must show (expectations.cpp compares them).
    Key("expect", "request", AnyText, kEveryRun),
    Key("expect", "reginfo", AnyText, kEveryRun),
    Key("expect", "answer", AnyText, kEveryRun),
    Key("expect", "requests", Count, kEveryRun),
    Key("expect", "notifications", Count, kEveryRun),
    Family("record.<key>", {}, IsRecordKey, AnyText),
    Family("log", "log, log.2, ...", IsLogLineKey, LogText),
    Family("log.none", "log.none, log.none.2, ...", IsNoLogLineKey, AnyText),
};

}  // namespace

const std::vector<ScenarioKey>& ScenarioKeys() {
  return kKeys;
}

const ScenarioKey* FindScenarioKey(std::string_view section, const std::string& key) {
  // The pointer leads into the constant table and stays valid while the program runs. The first
  // matching row wins, so a new family must not overlap an earlier row of its section.
  for (const ScenarioKey& row : kKeys)
    if (row.section == section && (row.matches != nullptr ? row.matches(key) : row.name == key))
      return &row;
  return nullptr;
}

std::vector<std::string> ScenarioSections() {
  std::vector<std::string> sections;
  // A section is added when it differs from the last one added, which removes repeats without a
  // search as long as the rows are grouped.
  for (const ScenarioKey& row : kKeys)
    if (sections.empty() || sections.back() != row.section)
      sections.emplace_back(row.section);
  return sections;
}

std::vector<std::string> PerRunSections() {
  std::vector<std::string> sections;
  // One kEveryRun row is enough: "user" is listed for employee_number although its `library` is
  // kOnce. [host] and [record] have no such row and are left out.
  for (const ScenarioKey& row : kKeys)
    if (row.perRun && (sections.empty() || sections.back() != row.section))
      sections.emplace_back(row.section);
  return sections;
}

std::string UnknownKeyMessage(std::string_view section) {
  std::vector<std::string_view> known;
  // A family appears once, in its general form: [expect] shows "log, log.2, ..." rather than each
  // possible key.
  for (const ScenarioKey& row : kKeys)
    if (row.section == section)
      known.push_back(row.shown.empty() ? row.name : row.shown);
  return "unknown key (known here: " + Join(known) + ")";
}

ScriptEntries DoubleScript(std::string_view section, const Scenario& scenario) {
  ScriptEntries script;
  // With a default Scenario, "user" yields a result of 0 and a delay of 0, and "server" a status
  // of 0, the no-answer flag, a delay of 0 and an accept of 1. A section without writers, such as
  // "policy", yields an empty script.
  for (const ScenarioKey& row : kKeys)
    if (row.section == section && row.script != nullptr)
      row.script(scenario, script);
  return script;
}

}  // namespace orvel::sim
