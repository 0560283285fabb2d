// orvel-host's reading of scenarios: every mistake named by file, line and key, every section and its run
// overrides read, and the quiet time that outlasts every pause a key scripts.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/orvel_host/layout.h"
#include "tools/orvel_host/scenario.h"
#include "tools/orvel_host/scenario_keys.h"

namespace orvel::sim {
namespace {

// Parses scenario texts written inline and checks wrong ones by the line, key and message left in
// FileError, good ones by the fields of the Scenario. From a parsed scenario, ForRun builds the
// settings of a single run, DoubleScript the entries a double is scripted with, and
// EffectiveQuietMs the quiet time. Run sections can change the delays, so ForRun has to come
// before the quiet time is asked for. One test walks the key table itself and so covers keys added
// to it later.
struct BadScenario {
  std::string text;
  int line;
  const char* key;  // "" when the mistake is not about a key
  const char* message;
};

TEST(OrvelHostScenario, MistakesNameFileLineAndKey) {
  // A clash of two keys is reported at one of them. In the record rows it is the later line;
  // answer_file is reported at its own line and names the other's; with library_path it is the key
  // that scripts the double, wherever it stands. Columns count from 1: employee_number and the
  // equals sign with its blanks take 18, so the bad byte is at 19. The size of a repeated answer
  // is multiplied out: 40000000 times two bytes is 80000000, over the limit of 67108864.
  const BadScenario cases[] = {
      {"[server]\nstatus = 0\nanswr = {}\n", 3, "answr", "unknown key"},
      {"[host]\nruns = 0\n", 2, "runs", "not a whole number from 1 to 20"},
      {"[host]\nruns = two\n", 2, "runs", "not a whole number"},
      {"; comment\n\n[user]\ndelay_ms = -5\n", 4, "delay_ms", "not a whole number from 0"},
      {"[policy]\nfunctionId = 40000\n", 2, "functionId", "to 32767"},
      {"[params]\ncycletime = 60\n", 2, "cycletime", "unknown key"},
      {"[params]\norg = 1\norg = 0\n", 3, "org", "appears twice (first on line 2)"},
      {"[server]\nlibrary = absent\n", 2, "library",
       "not one of present, missing, not_a_library, no_create, no_send"},
      {"[user]\nlibrary = dll\n", 2, "library", "not one of present, missing, not_a_library, no_export"},
      {"[record]\nfolder = gone\n", 2, "folder", "not one of present, missing"},
      {"[record]\ncrc = 1\nfolder = missing\n", 3, "folder", "a record without its folder holds no values"},
      {"[record]\nfolder = missing\ntime = now\n", 3, "time", "a record without its folder holds no values"},
      {"[record]\nfile = open\n", 2, "file", "not one of present, folder"},
      {"[record]\nfile = folder\ncrc = 1\n", 3, "crc", "a folder in the record's place holds no values"},
      {"[record]\nfolder = missing\nfile = folder\n", 3, "file",
       "a folder in the record's place needs the vesk folder"},
      {"[server]\nanswer = \"\\q\"\n", 2, "answer", "unknown escape"},
      {"[server]\r\nanswer = \"\\x4\"\r\n", 2, "answer", "two hexadecimal digits"},
      {"[record]\nholder = x\n", 2, "holder",
       "unknown key (known here: crc, usercode, name, time, folder, file)"},
      {"[agent]\n", 1, "", "unknown section"},
      {"[host]\n[host]\n", 2, "", "section appears twice"},
      {"runs = 2\n", 1, "runs", "before the first [section]"},
      {"[host]\nruns\n", 2, "", "expected 'key = value'"},
      {"[host\n", 1, "", "must end with ']'"},
      {"[server]\nanswer = \"{}\n", 2, "answer", "unterminated quotation mark"},
      {"[server]\nanswer = \"a\\\"\n", 2, "answer", "unterminated quotation mark"},
      {"[server]\nanswer = \"a\" b\n", 2, "answer", "text after the closing quotation mark: b"},
      {"[host]\nruns = 1\n[user]\nemployee_number = \xFF\n", 4, "", "not UTF-8 text: byte 0xFF at column 19"},
      {"[host]\nruns = \xC0\xAF\n", 2, "", "not UTF-8 text: byte 0xC0"},
      {std::string("[host]\nruns = 1\x00\x00\n", 17), 2, "", "byte 0x00 at column 9 (a binary file?)"},
      {"\xFF\xFE[\x00h\x00", 1, "", "not UTF-8 text: the file is UTF-16"},
      {"[host]\ncall_timeout_ms = 5\n", 2, "call_timeout_ms", "from 100 to 3600000"},
      {"[host]\npreload = a.dll, , b.dll\n", 2, "preload", "has an empty entry"},
      {"[host]\npreload = a.dll,\n", 2, "preload", "has an empty entry"},
      {"[host]\npreload = lib\\\n", 2, "preload", "has an empty entry"},
      {"[host]\npreload = x\\Lib.dll, LIB.DLL\n", 2, "preload",
       "'x\\Lib.dll' and 'LIB.DLL' have the same file name"},
      {"[expect]\nrequestz = x\n", 2, "requestz", "unknown key (known here: request, reginfo"},
      {"[expect]\nlog.1 = x\n", 2, "log.1", "unknown key"},
      {"[expect]\nlog.none.1 = x\n", 2, "log.none.1", "unknown key"},
      {"[expect]\nlog.nothing = x\n", 2, "log.nothing", "unknown key"},
      {"[expect]\nrequests = -1\n", 2, "requests", "not a whole number from 0 to 1000"},
      {"[expect]\nlog.2 = absent\n", 2, "log.2", "use log.none = TEXT"},
      {"[expect]\nnotifications = one\n", 2, "notifications", "not a whole number from 0 to 1000"},
      {"[host]\nruns = 2\n[expect.3]\nlog = x\n", 3, "", "the scenario has only 2 run(s)"},
      {"[policy.2]\nplcCRC = 1\n", 1, "", "the scenario has only 1 run(s)"},
      {"[policy.0]\n", 1, "", "the run number is not a whole number from 1 to 20"},
      {"[record.2]\n", 1, "", "unknown section"},
      {"[host]\nruns = 2\n[server.2]\nlibrary = missing\n", 4, "library", "the same in every run"},
      {"[host]\nruns = 2\n[user.2]\ndelay_ms = x\n", 4, "delay_ms", "not a whole number"},
      {"[server]\nanswer_repeat = 5\n", 2, "answer_repeat", "not a count and a text to repeat"},
      {"[server]\nanswer_repeat = \"5 \"\n", 2, "answer_repeat", "not a count and a text to repeat"},
      {"[server]\nanswer_repeat = x y\n", 2, "answer_repeat", "the count is not a whole number from 1"},
      {"[server]\nanswer_repeat = 0 y\n", 2, "answer_repeat", "the count is not a whole number from 1"},
      {"[server]\nanswer_repeat = 40000000 xy\n", 2, "answer_repeat", "longer than 67108864 bytes"},
      {"[host]\nruns = 2\n[server.2]\nanswer_repeat = 3 x\n", 4, "answer_repeat", "the same in every run"},
      {"[server]\nanswer_file =\n", 2, "answer_file", "names no file"},
      {"[server]\nanswer_file = a.json\nanswer = {}\n", 2, "answer_file",
       "the file is the whole answer: leave out the answer or answer_repeat on line 3"},
      {"[server]\nanswer_repeat = 3 x\nanswer_file = a.json\n", 3, "answer_file", "answer_repeat on line 2"},
      {"[host]\nruns = 2\n[server]\nanswer_file = a.json\n[server.2]\nanswer = {}\n", 4, "answer_file",
       "on line 6"},
      {"[server]\nlibrary_path = own.dll\nstatus = 5\n", 3, "status",
       "scripts the double, but library_path (line 2) runs the integrator's own library"},
      {"[server]\nanswer = {}\nlibrary_path = own.dll\n", 2, "answer", "library_path (line 3)"},
      {"[server]\nlibrary_path = own.dll\nlibrary = no_send\n", 3, "library", "library_path (line 2)"},
      {"[host]\nruns = 2\n[server]\nlibrary_path = own.dll\n[server.2]\naccept = 0\n", 6, "accept",
       "library_path (line 4)"},
      {"[server]\nlibrary_path = own.dll\ninterface = null\n", 3, "interface", "library_path (line 2)"},
      {"[server]\nlibrary_path = own.dll\ndelay_ms = 9\n", 3, "delay_ms", "library_path (line 2)"},
      {"[user]\nlibrary_path = own.dll\nemployee_number = E1\n", 3, "employee_number",
       "library_path (line 2)"},
      {"[user]\nresult = 1\nlibrary_path = own.dll\n", 2, "result", "library_path (line 3)"},
      {"[server]\nlibrary_path =\n", 2, "library_path", "names no file"},
      {"[host]\nruns = 2\n[user.2]\nlibrary_path = own.dll\n", 4, "library_path", "the same in every run"},
  };
  for (const BadScenario& bad : cases) {
    // A fresh error for each case keeps the line and key of the one before from passing as this
    // one's.
    FileError error;
    EXPECT_FALSE(ParseScenario(bad.text, "bad.ini", error)) << bad.text;
    const std::string described = error.Describe();
    EXPECT_EQ(error.line, bad.line) << described;
    EXPECT_EQ(error.key, bad.key) << described;
    EXPECT_NE(described.find("bad.ini:" + std::to_string(bad.line) + ": "), std::string::npos) << described;
    EXPECT_NE(described.find(bad.message), std::string::npos) << described;
  }
}

TEST(OrvelHostScenario, ReadsEverySectionWithQuotedValues) {
  // The text opens with a UTF-8 byte order mark, which has to be skipped: left in place, it would
  // stand before the bracket of [host]. The quotation marks around E1 keep its outer blanks, and
  // the escapes in the answer become a line feed and the byte 01.
  const std::string text =
      "\xEF\xBB\xBF[host]\nruns = 3\nnotify_result = 7\n"
      "[policy]\nplcId = 策略一\nstate = enabled\nfunctionId = -2\n"
      "[params]\n"
      "[user]\nemployee_number = \" E1 \"\n"
      "[server]\nstatus = 5\nanswer = \"{}\\n\\x01\"\nlibrary = no_send\n"
      "[record]\ntime = now\n";
  FileError error;
  const std::optional<Scenario> scenario = ParseScenario(text, "good.ini", error);
  ASSERT_TRUE(scenario) << error.Describe();
  EXPECT_EQ(scenario->host.runs, 3);
  EXPECT_EQ(scenario->host.notifyResult, 7);
  EXPECT_EQ(scenario->attributes, (NamedTexts{{"plcId", "策略一"}, {"state", "enabled"}}));
  EXPECT_EQ(scenario->functionId, -2);
  ASSERT_TRUE(scenario->params) << "an empty [params] still gives the message a parameter node";
  EXPECT_TRUE(scenario->params->empty());
  EXPECT_EQ(scenario->user.employeeNumber, " E1 ");
  EXPECT_EQ(scenario->server.status, 5);
  EXPECT_EQ(scenario->server.answer, std::string("{}\n\x01"));
  EXPECT_EQ(scenario->server.library, LibraryVariant::kWithoutSend);
  // The word now is kept as written; parsing does not turn it into a time.
  EXPECT_EQ(scenario->record, (NamedTexts{{"time", "now"}}));

  // The same error object is passed again, so success is told by the returned value and not by an
  // empty error. Absence matters here: a missing section or key leaves an empty optional, which
  // differs from a section without keys or an empty text.
  const std::optional<Scenario> bare = ParseScenario("[policy]\nstate = enabled\n", "bare.ini", error);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->params) << "no [params]: no parameter node";
  EXPECT_FALSE(bare->server.answer) << "no answer key: no answer text at all";
  EXPECT_FALSE(bare->recordFolderMissing);
  EXPECT_FALSE(bare->recordIsFolder);

  // A missing record folder is allowed as long as [record] gives no values; both libraries can be
  // broken in the same scenario, each by its own key.
  const std::optional<Scenario> broken = ParseScenario(
      "[user]\nlibrary = not_a_library\n[server]\nlibrary = not_a_library\n[record]\nfolder = missing\n",
      "broken.ini", error);
  ASSERT_TRUE(broken) << error.Describe();
  EXPECT_EQ(broken->user.library, LibraryVariant::kNotALibrary);
  EXPECT_EQ(broken->server.library, LibraryVariant::kNotALibrary);
  EXPECT_TRUE(broken->recordFolderMissing);
  EXPECT_TRUE(broken->record.empty());
}

// A repeated answer is the text of `answer` with the unit written where it says {answer_repeat}, else
// after it; the double gets the parts and the count, never the long text.
TEST(OrvelHostScenario, ARepeatedAnswerIsBuiltWhereTheAnswerSaysAndScriptedAsItsParts) {
  struct Case {
    const char* server;
    std::optional<std::string> answer;
    ScriptEntries script;  // the answer's entries of the double's script
  };
  // One blank parts the count from the unit, and what follows belongs to the unit: "2  " is two
  // times a single blank, so <p> gains two. That blank is scripted in hexadecimal as 20, and so is
  // the byte FF, which is not UTF-8. With an answer key there is always an answer_end in these
  // rows, empty when nothing follows the repeats; without one, neither answer nor answer_end is
  // written. No answer at all is told by answer_null, not by an empty text.
  const Case cases[] = {
      {"answer_repeat = 3 ab\n", std::string("ababab"), {{L"answer_unit", L"ab"}, {L"answer_repeat", L"3"}}},
      {"answer = {\"n\":\"{answer_repeat}\"}\nanswer_repeat = 4 x\n",
       std::string("{\"n\":\"xxxx\"}"),
       {{L"answer", L"{\"n\":\""},
        {L"answer_end", L"\"}"},
        {L"answer_unit", L"x"},
        {L"answer_repeat", L"4"}}},
      {"answer = <p>\nanswer_repeat = \"2  \"\n",
       std::string("<p>  "),
       {{L"answer", L"<p>"}, {L"answer_end", L""}, {L"answer_unit_hex", L"20"}, {L"answer_repeat", L"2"}}},
      {"answer = \"\\xFF{answer_repeat}\"\nanswer_repeat = 2 \xe5\xbc\xa0\n",
       std::string("\xFF\xe5\xbc\xa0\xe5\xbc\xa0"),
       {{L"answer_hex", L"FF"}, {L"answer_end", L""}, {L"answer_unit", L"\u5f20"}, {L"answer_repeat", L"2"}}},
      {"status = 1\n", std::nullopt, {{L"answer_null", L"1"}}},
  };
  for (const Case& c : cases) {
    FileError error;
    const std::optional<Scenario> scenario =
        ParseScenario(std::string("[server]\n") + c.server, "r.ini", error);
    ASSERT_TRUE(scenario) << error.Describe();
    EXPECT_EQ(scenario->server.FullAnswer(), c.answer) << c.server;
    // The script also holds entries about other things, such as the status, so those that begin
    // with answer are picked out. They are compared as a list, which makes their order part of the
    // check.
    ScriptEntries answerEntries;
    for (const auto& entry : DoubleScript("server", *scenario))
      if (entry.first.rfind(L"answer", 0) == 0)
        answerEntries.push_back(entry);
    EXPECT_EQ(answerEntries, c.script) << c.server;
  }
}

TEST(OrvelHostScenario, CommentsFollowABlankAndQuotedValuesEndAtTheirQuote) {
  struct Case {
    const char* line;
    const char* value;
  };
  // A ; or # opens a comment only after a blank, so the ones inside x;y#z stay in the value.
  // Within quotation marks they are text even after a blank, and once the closing mark is read, #c
  // is a comment without one. In the last row the ; is itself the value, because nothing stands
  // before it after the equals sign.
  const Case cases[] = {
      {"answer = {\"a\":1} ; the server's answer", "{\"a\":1}"},
      {"answer = {\"a\":\"x;y#z\"}", "{\"a\":\"x;y#z\"}"},
      {"answer = abc\t# a tab before the comment", "abc"},
      {"answer = \" keeps ; and # \"  ; a comment", " keeps ; and # "},
      {"answer = \"\"", ""},
      {"answer = \"a\\\"b\"#c", "a\"b"},
      {"answer = ;", ";"},
  };
  for (const Case& c : cases) {
    FileError error;
    const std::optional<Scenario> scenario =
        ParseScenario(std::string("[server]\n") + c.line, "c.ini", error);
    ASSERT_TRUE(scenario) << c.line << ": " << error.Describe();
    // The answer is compared as an optional, so the row with an empty pair of quotation marks must
    // give an empty text and not a missing answer.
    EXPECT_EQ(scenario->server.answer, std::string(c.value)) << c.line;
  }
}

TEST(OrvelHostScenario, RunSectionsOverrideTheBaseAndExpectationsGoToTheirRun) {
  const std::string text =
      "[host]\nruns = 3\n"
      "[policy]\nplcCRC = AAAA\nstate = enabled\n"
      "[policy.2]\nplcCRC = BBBB\nplcId = p2\n"
      "[params.3]\ncycleTime = 5\n"
      "[user]\nemployee_number = E1\n[user.3]\nemployee_number = E3\n"
      "[server]\nstatus = 0\n[server.2]\nstatus = 7\nanswer = {}\n"
      "[expect]\nlog = last\n[expect.1]\nnotifications = 1\nrecord.crc = absent\n";
  FileError error;
  const std::optional<Scenario> scenario = ParseScenario(text, "runs.ini", error);
  ASSERT_TRUE(scenario) << error.Describe();

  const Scenario first = scenario->ForRun(1);
  EXPECT_EQ(first.attributes, (NamedTexts{{"plcCRC", "AAAA"}, {"state", "enabled"}}));
  EXPECT_FALSE(first.params);
  EXPECT_EQ(first.server.status, 0);
  const Scenario second = scenario->ForRun(2);
  // An override replaces a value in the place it already had and adds a new key at the end: plcCRC
  // stays first with BBBB, state is kept from the base, and plcId comes last. The order counts,
  // since the lists are compared entry by entry.
  EXPECT_EQ(second.attributes, (NamedTexts{{"plcCRC", "BBBB"}, {"state", "enabled"}, {"plcId", "p2"}}));
  EXPECT_EQ(second.server.status, 7);
  EXPECT_EQ(second.server.answer, std::string("{}"));
  EXPECT_EQ(second.user.employeeNumber, std::string("E1"));
  const Scenario third = scenario->ForRun(3);
  EXPECT_EQ(third.attributes, first.attributes) << "an override holds for its own run only";
  ASSERT_TRUE(third.params) << "[params.N] gives that run a parameter node";
  EXPECT_EQ(*third.params, (NamedTexts{{"cycleTime", "5"}}));
  EXPECT_EQ(third.user.employeeNumber, std::string("E3"));
  EXPECT_EQ(third.server.status, 0);

  // Run 1 has no run before it to differ from, so the answer is no even though it has libraries
  // scripted.
  EXPECT_FALSE(scenario->LibrariesChangeAt(1));
  EXPECT_TRUE(scenario->LibrariesChangeAt(2));
  EXPECT_TRUE(scenario->LibrariesChangeAt(3)) << "run 3 goes back from run 2's server and has its own user";

  // Expectations are kept under the number of their run. Only 1 and 3 appear, since run 2 has
  // none; code that looks up a run has to allow for a missing entry.
  ASSERT_EQ(scenario->expectations.size(), 2u);
  ASSERT_EQ(scenario->expectations.at(1).size(), 2u);
  EXPECT_EQ(scenario->expectations.at(1)[1].key, "record.crc");
  EXPECT_EQ(scenario->expectations.at(1)[1].line, 24);
  ASSERT_EQ(scenario->expectations.at(3).size(), 1u) << "[expect] is for the last run";
  EXPECT_EQ(scenario->expectations.at(3)[0].expected, "last");
}

bool EndsWith(std::string_view text, std::string_view end) {
  // The sizes are compared first because the subtraction is unsigned: for a text shorter than its
  // ending it would wrap round to a huge start, and substr would throw.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// orvel-host's own bounds of a run, not pauses within it.
bool IsHostBound(const ScenarioKey& key) {
  // This exempts keys such as quiet_ms and call_timeout_ms, whose names end in _ms like those of
  // the delays.
  return key.section == "host";
}

// Every key that makes a run pause carries the delay mark, so the quiet time cannot forget it: a key named
// for milliseconds, and a key whose script makes a double wait (a "..._ms" entry of its script).
TEST(OrvelHostQuietTime, EveryKeyThatDelaysIsMarked) {
  // An unusual number, so that finding it in a script shows it came from the key under test and is
  // not a default.
  constexpr uint32_t kDelay = 4321;
  int marked = 0;
  for (const ScenarioKey& key : ScenarioKeys()) {
    const std::string name(key.name);
    const std::string where = "[" + std::string(key.section) + "] " + name;
    if (key.delayMs != nullptr)
      ++marked;
    if (IsHostBound(key)) {
      EXPECT_EQ(key.delayMs, nullptr) << where << " bounds the run; it is not a pause within it";
      continue;
    }
    if (EndsWith(name, "_ms"))
      EXPECT_NE(key.delayMs, nullptr) << where << " is a delay the quiet time must outlast";
    // Each key gets an empty scenario, so a delay set by the key before cannot hide a missing mark
    // or raise the quiet time.
    Scenario scenario;
    const IniEntry entry{std::string(key.section), name, std::to_string(kDelay), 2};
    // read stores the value and returns the mistake, which is empty when the value was taken. Keys
    // that refuse 4321, such as those that want one of a few words, drop out here, and so do keys
    // without a script, since they have nothing to look through.
    if (key.read(entry, scenario).empty() && key.script != nullptr) {
      ScriptEntries script;
      key.script(scenario, script);
      for (const auto& [scripted, value] : script)
        if (EndsWith(std::string(scripted.begin(), scripted.end()), "_ms") &&
            value == std::to_wstring(kDelay))
          EXPECT_NE(key.delayMs, nullptr) << where << " makes the double wait";
    }
    // For a marked key the quiet time must be the base plus 4321 exactly. This proves that the
    // mark is really used in the sum and that it reads the field that read has filled.
    if (key.delayMs != nullptr) {
      EXPECT_EQ(key.delayMs(scenario), kDelay) << where << ": the mark reads the key's own value";
      EXPECT_EQ(scenario.EffectiveQuietMs(), kBaseQuietMs + kDelay) << where;
    }
  }
  // Without a lower bound the test would also pass if the marks were lost along with the keys that
  // need them.
  EXPECT_GE(marked, 3) << "the user lookup's, the request's and the document's delays";
}

// The quiet time outlasts the longest scripted pause of the run, its own section's included, unless the
// scenario sets it.
TEST(OrvelHostQuietTime, OutlastsTheLongestPauseOfTheRun) {
  struct Case {
    const char* text;
    int run;
    uint32_t quietMs;
  };
  // The longest pause is added to the base, not the sum: 2000, 700 and 2500 give the base plus
  // 2500. A delay in [server.2] lengthens run 2 and leaves run 1 at the base. quiet_ms replaces
  // the whole sum, even when its 200 is far below a scripted pause of 6000, so a scenario that
  // sets it must allow for its own delays.
  const Case cases[] = {
      {"[host]\nruns = 1\n", 1, kBaseQuietMs},
      {"[user]\ndelay_ms = 2000\n", 1, kBaseQuietMs + 2000},
      {"[server]\ndelay_ms = 3000\n", 1, kBaseQuietMs + 3000},
      // SendReRegInfo answering late: the notification comes after it, so the run must not end before.
      {"[server]\naccept_delay_ms = 5000\n", 1, kBaseQuietMs + 5000},
      {"[user]\ndelay_ms = 2000\n[server]\ndelay_ms = 700\naccept_delay_ms = 2500\n", 1, kBaseQuietMs + 2500},
      {"[host]\nruns = 2\n[server.2]\naccept_delay_ms = 6000\n", 1, kBaseQuietMs},
      {"[host]\nruns = 2\n[server.2]\naccept_delay_ms = 6000\n", 2, kBaseQuietMs + 6000},
      {"[host]\nquiet_ms = 200\n[server]\naccept_delay_ms = 6000\n", 1, 200},
  };
  for (const Case& c : cases) {
    FileError error;
    const std::optional<Scenario> scenario = ParseScenario(c.text, "quiet.ini", error);
    ASSERT_TRUE(scenario) << c.text << error.Describe();
    // ForRun is applied first, because the parsed scenario still keeps the run's own sections
    // apart from the base.
    EXPECT_EQ(scenario->ForRun(c.run).EffectiveQuietMs(), c.quietMs) << c.text << " run " << c.run;
  }
}

}  // namespace
}  // namespace orvel::sim
