#include "tools/orvel_host/scenario_keys.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "tools/doubles/common/script_keys.h"
#include "tools/host_support/whole_number.h"
#include "tools/orvel_host/utf8_text.h"
#include "tools/orvel_host/win_text.h"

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
  return Whole(entry, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), out);
}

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
  if (!scenario.params)
    scenario.params.emplace();
  return SetText(entry, *scenario.params);
}

std::string RecordEntry(const IniEntry& entry, Scenario& scenario) {
  scenario.record.emplace_back(entry.key, entry.value);
  return {};
}

std::string Count(const IniEntry& entry, Scenario&) {
  if (!ReadWholeNumber(entry.value, 0, 1000))
    return "'" + entry.value + "' is not a whole number from 0 to 1000";
  return {};
}

std::string AnyText(const IniEntry&, Scenario&) {
  return {};
}

std::string LogText(const IniEntry& entry, Scenario&) {
  if (entry.value == kAbsentValue)
    return "'absent' is for request, reginfo and record.<key>: use log.none = TEXT";
  return {};
}

// A value GetPrivateProfileStringW gives back unchanged: no line break or other control character, no
// blank at either end (the profile functions drop them) and no quotes around it (they drop those too).
bool SurvivesProfile(const std::wstring& value) {
  if (value.empty())
    return true;
  for (const wchar_t c : value)
    if (c < 0x20)
      return false;
  if (value.front() == L' ' || value.back() == L' ')
    return false;
  return !(value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
           value.back() == value.front());
}

// The entry of a text value: as text when the profile functions give it back unchanged, else as hex.
void TextEntry(ScriptEntries& script, const wchar_t* key, const wchar_t* hexKey, const std::string& value) {
  const std::wstring text = Utf8ToWideReplacing(value);
  if (FirstInvalidUtf8(value) == std::string::npos && SurvivesProfile(text))
    script.emplace_back(key, text);
  else
    script.emplace_back(hexKey, Utf8ToWideReplacing(HexBytes(value)));
}

void Number(ScriptEntries& script, const wchar_t* key, int64_t value) {
  script.emplace_back(key, std::to_wstring(value));
}

const std::vector<ScenarioKey> kKeys = {
    // [host]: how orvel-host drives the plug-in.
    {"host",
     "runs",
     {},
     nullptr,
     [](const IniEntry& e, Scenario& s) { return Whole(e, 1, kMaxRuns, s.host.runs); },
     false,
     nullptr},
    {"host",
     "wait_ms",
     {},
     nullptr,
     [](const IniEntry& e, Scenario& s) { return Whole(e, 100, 600000, s.host.waitMs); },
     false,
     nullptr},
    {"host",
     "quiet_ms",
     {},
     nullptr,
     [](const IniEntry& e, Scenario& s) {
       uint32_t quiet = 0;
       std::string mistake = Whole(e, 50, 600000, quiet);
       if (mistake.empty())
         s.host.quietMs = quiet;
       return mistake;
     },
     false,
     nullptr},
    {"host",
     "plugin",
     {},
     nullptr,
     [](const IniEntry& e, Scenario& s) {
       if (e.value.empty())
         return std::string("names no file");
       s.host.plugin = e.value;
       s.host.pluginLine = e.line;
       return std::string();
     },
     false,
     nullptr},
    {"host",
     "notify_result",
     {},
     nullptr,
     [](const IniEntry& e, Scenario& s) { return Whole(e, s.host.notifyResult); },
     false,
     nullptr},
    {"host",
     "call_timeout_ms",
     {},
     nullptr,
     [](const IniEntry& e, Scenario& s) { return Whole(e, 100, 3600000, s.host.callTimeoutMs); },
     false,
     nullptr},

    // [policy]: the execute message's attributes.
    {"policy", "plcId", {}, nullptr, Attribute, true, nullptr},
    {"policy", "plcCRC", {}, nullptr, Attribute, true, nullptr},
    {"policy", "state", {}, nullptr, Attribute, true, nullptr},
    {"policy",
     "functionId",
     {},
     nullptr,
     [](const IniEntry& e, Scenario& s) { return Whole(e, s.functionId); },
     true,
     nullptr},

    // [params]: the message's parameter node.
    {"params", "cycleTime", {}, nullptr, Parameter, true, nullptr},
    {"params", "forcetime", {}, nullptr, Parameter, true, nullptr},
    {"params", "isregist", {}, nullptr, Parameter, true, nullptr},
    {"params", "registtype", {}, nullptr, Parameter, true, nullptr},
    {"params", "stepname", {}, nullptr, Parameter, true, nullptr},
    {"params", "revalue", {}, nullptr, Parameter, true, nullptr},
    {"params", "org", {}, nullptr, Parameter, true, nullptr},
    {"params", "name", {}, nullptr, Parameter, true, nullptr},
    {"params", "workid", {}, nullptr, Parameter, true, nullptr},
    {"params", "tel", {}, nullptr, Parameter, true, nullptr},
    {"params", "mail", {}, nullptr, Parameter, true, nullptr},

    // [user]: the user-lookup library double (its build is chosen by the layout).
    {"user",
     "library",
     {},
     nullptr,
     [](const IniEntry& e, Scenario& s) {
       return Variant(e,
                      {{"present", LibraryVariant::kPresent},
                       {"missing", LibraryVariant::kMissing},
                       {"no_export", LibraryVariant::kWithoutExport}},
                      s.user.library);
     },
     false,
     nullptr},
    {"user",
     "employee_number",
     {},
     nullptr,
     [](const IniEntry& e, Scenario& s) {
       if (e.value.size() > 511)
         return std::string("the library's buffer holds at most 511 bytes");
       s.user.employeeNumber = e.value;
       return std::string();
     },
     true,
     [](const Scenario& s, ScriptEntries& script) {
       if (s.user.employeeNumber)
         TextEntry(script, user_lookup::kNumber, user_lookup::kNumberHex, *s.user.employeeNumber);
     }},
    {"user",
     "result",
     {},
     nullptr,
     [](const IniEntry& e, Scenario& s) { return Whole(e, s.user.result); },
     true,
     [](const Scenario& s, ScriptEntries& script) { Number(script, user_lookup::kResult, s.user.result); }},
    {"user",
     "delay_ms",
     {},
     nullptr,
     [](const IniEntry& e, Scenario& s) { return Whole(e, 0, 600000, s.user.delayMs); },
     true,
     [](const Scenario& s, ScriptEntries& script) { Number(script, user_lookup::kDelayMs, s.user.delayMs); }},

    // [server]: the registration library double (its build is chosen by the layout).
    {"server",
     "library",
     {},
     nullptr,
     [](const IniEntry& e, Scenario& s) {
       return Variant(e,
                      {{"present", LibraryVariant::kPresent},
                       {"missing", LibraryVariant::kMissing},
                       {"no_create", LibraryVariant::kWithoutCreate},
                       {"no_send", LibraryVariant::kWithoutSend}},
                      s.server.library);
     },
     false,
     nullptr},
    {"server",
     "interface",
     {},
     nullptr,
     [](const IniEntry& e, Scenario& s) {
       if (e.value != "null" && e.value != "object")
         return "'" + e.value + "' is not one of object, null";
       s.server.nullInterface = e.value == "null";
       return std::string();
     },
     true,
     [](const Scenario& s, ScriptEntries& script) {
       if (s.server.nullInterface)
         Number(script, registration::kCreateNull, 1);
     }},
    {"server",
     "status",
     {},
     nullptr,
     [](const IniEntry& e, Scenario& s) { return Whole(e, s.server.status); },
     true,
     [](const Scenario& s, ScriptEntries& script) {
       Number(script, registration::kStatus, s.server.status);
     }},
    {"server",
     "answer",
     {},
     nullptr,
     [](const IniEntry& e, Scenario& s) {
       s.server.answer = e.value;
       return std::string();
     },
     true,
     [](const Scenario& s, ScriptEntries& script) {
       if (!s.server.answer)
         Number(script, registration::kAnswerNull, 1);
       else
         TextEntry(script, registration::kAnswer, registration::kAnswerHex, *s.server.answer);
     }},
    {"server",
     "delay_ms",
     {},
     nullptr,
     [](const IniEntry& e, Scenario& s) { return Whole(e, 0, 600000, s.server.delayMs); },
     true,
     [](const Scenario& s, ScriptEntries& script) {
       Number(script, registration::kDelayMs, s.server.delayMs);
     }},
    {"server",
     "accept",
     {},
     nullptr,
     [](const IniEntry& e, Scenario& s) { return Whole(e, s.server.accept); },
     true,
     [](const Scenario& s, ScriptEntries& script) {
       Number(script, registration::kAccept, s.server.accept);
     }},

    // [record]: vesk\orvel.ini's [SYSTEM] before the first run.
    {"record", "crc", {}, nullptr, RecordEntry, false, nullptr},
    {"record", "usercode", {}, nullptr, RecordEntry, false, nullptr},
    {"record", "name", {}, nullptr, RecordEntry, false, nullptr},
    {"record", "time", {}, nullptr, RecordEntry, false, nullptr},

    // [expect], [expect.N]: what a run must show (expectations.cpp compares them).
    {"expect", "request", {}, nullptr, AnyText, true, nullptr},
    {"expect", "reginfo", {}, nullptr, AnyText, true, nullptr},
    {"expect", "requests", {}, nullptr, Count, true, nullptr},
    {"expect", "notifications", {}, nullptr, Count, true, nullptr},
    {"expect",
     "record.<key>",
     {},
     [](const std::string& key) { return key.rfind("record.", 0) == 0 && key.size() > 7; },
     AnyText,
     true,
     nullptr},
    {"expect", "log", "log, log.2, ...", [](const std::string& key) { return IsLogKey(key, "log"); }, LogText,
     true, nullptr},
    {"expect", "log.none", "log.none, log.none.2, ...",
     [](const std::string& key) { return IsLogKey(key, "log.none"); }, AnyText, true, nullptr},
};

}  // namespace

const std::vector<ScenarioKey>& ScenarioKeys() {
  return kKeys;
}

const ScenarioKey* FindScenarioKey(std::string_view section, const std::string& key) {
  for (const ScenarioKey& row : kKeys)
    if (row.section == section && (row.matches != nullptr ? row.matches(key) : row.name == key))
      return &row;
  return nullptr;
}

std::vector<std::string> ScenarioSections() {
  std::vector<std::string> sections;
  for (const ScenarioKey& row : kKeys)
    if (sections.empty() || sections.back() != row.section)
      sections.emplace_back(row.section);
  return sections;
}

std::vector<std::string> PerRunSections() {
  std::vector<std::string> sections;
  for (const ScenarioKey& row : kKeys)
    if (row.perRun && (sections.empty() || sections.back() != row.section))
      sections.emplace_back(row.section);
  return sections;
}

std::string UnknownKeyMessage(std::string_view section) {
  std::vector<std::string_view> known;
  for (const ScenarioKey& row : kKeys)
    if (row.section == section)
      known.push_back(row.shown.empty() ? row.name : row.shown);
  return "unknown key (known here: " + Join(known) + ")";
}

ScriptEntries DoubleScript(std::string_view section, const Scenario& scenario) {
  ScriptEntries script;
  for (const ScenarioKey& row : kKeys)
    if (row.section == section && row.script != nullptr)
      row.script(scenario, script);
  return script;
}

}  // namespace orvel::sim
