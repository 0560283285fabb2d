// orvel-host's judgement and reports of a run: expectations with their differences, the text and JSON
// reports, golden copies and JUnit, and the UTF-8 checks they rest on.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/native/support/orvel_host_report_support.h"
#include "tools/orvel_host/agent_folder_text.h"
#include "tools/orvel_host/expectations.h"
#include "tools/orvel_host/golden_copy.h"
#include "tools/orvel_host/interruption.h"
#include "tools/orvel_host/json.h"
#include "tools/orvel_host/junit_report.h"
#include "tools/orvel_host/layout.h"
#include "tools/orvel_host/outcome.h"
#include "tools/orvel_host/report.h"
#include "tools/orvel_host/scenario.h"
#include "tools/orvel_host/utf8_text.h"
#include "tools/orvel_host/wide_text.h"

namespace orvel::sim {
namespace {

// Builds run reports in memory, judges them and searches the rendered output for the lines that
// matter. The tests of a run start from SampleRun and change the fields in question; results from
// CheckExpectations have to be stored in the report before RenderRunText and RenderRunJson can
// show them. Golden copies and JUnit come one step later: CompareGolden takes a rendered report as
// text, and RenderJUnit counts over outcomes that hold the runs' JSON and the golden result.
TEST(OrvelHostExpectations, EachReportsExpectedAndActual) {
  struct Case {
    const char* key;
    const char* expected;
    bool held;
    const char* actual;
  };
  // The rows pin down how strictly each key compares. A request must match to the last byte, so
  // leaving out its final line feed fails; record.crc minds upper and lower case; log asks only
  // that a line contains the text. Empty and absent are different states: the sample's usercode is
  // there but empty, its name is not there at all.
  const Case cases[] = {
      {"request", "{\"workId\":\"E1\"}\n", true, "{\"workId\":\"E1\"}\\x0A"},
      {"request", "{\"workId\":\"E1\"}", false, "{\"workId\":\"E1\"}\\x0A"},
      {"request", "absent", false, "{\"workId\":\"E1\"}\\x0A"},
      {"requests", "1", true, "1"},
      {"requests", "0", false, "1"},
      {"reginfo", "<RegInfo/>", true, "<RegInfo/>"},
      {"reginfo", "absent", false, "<RegInfo/>"},
      {"notifications", "1", true, "1"},
      {"notifications", "0", false, "1"},
      {"record.crc", "5F3A9C21", true, "5F3A9C21"},
      {"record.crc", "5f3a9c21", false, "5F3A9C21"},
      {"record.usercode", "", true, ""},
      {"record.usercode", "absent", false, ""},
      {"record.name", "absent", true, "absent"},
      {"record.name", "", false, "absent"},
      {"log", "重新注册成功", true, "域信息重新注册策略-重新注册成功"},
      {"log.2", "通知框架", true, "域信息重新注册策略-通知框架成功"},
      {"log.3", "服务器返回", false, "(no log line contains it)"},
      {"log.none", "服务器返回", true, "(no log line contains it)"},
      {"log.none.2", "通知框架", false, "域信息重新注册策略-通知框架成功"},
  };
  std::vector<Expectation> expectations;
  for (const Case& c : cases)
    expectations.push_back({c.key, c.expected, 40});
  const std::vector<ExpectationResult> results = CheckExpectations(expectations, SampleRun(), 936);
  // Results are matched to cases by index, so they must keep the order of the expectations, and a
  // differing count stops the test before cases is read past its end.
  ASSERT_EQ(results.size(), std::size(cases));
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].held, cases[i].held) << cases[i].key << " = " << cases[i].expected;
    EXPECT_EQ(results[i].actual, cases[i].actual) << cases[i].key << " = " << cases[i].expected;
    // A request's expected side is shown as its bytes, as the actual side is.
    EXPECT_EQ(results[i].expected, results[i].key == "request" && results[i].expected != "absent"
                                       ? ShowBytes(cases[i].expected)
                                       : cases[i].expected);
    // The expectations carry no run number; the 2 has to come from the run report they are checked
    // against.
    EXPECT_EQ(results[i].run, 2);
    EXPECT_EQ(results[i].line, 40);
  }

  RunReport quiet = SampleRun();
  quiet.received.clear();
  const std::vector<ExpectationResult> none = CheckExpectations({{"request", "", 1},
                                                                 {"reginfo", "", 2},
                                                                 {"request", "absent", 3},
                                                                 {"reginfo", "absent", 4},
                                                                 {"requests", "0", 5}},
                                                                quiet, 936);
  ASSERT_EQ(none.size(), 5u);
  for (const ExpectationResult& result : none) {
    // The line doubles as the case number: 1 and 2 expect an empty text and fail, 3 to 5 expect
    // absence or a count of 0 and hold.
    EXPECT_EQ(result.held, result.line > 2)
        << result.key << " = " << result.expected << ": nothing received is absent, not the empty text";
    if (result.key != "requests") {
      EXPECT_EQ(result.actual, "(none received)");
    }
  }
}

TEST(OrvelHostExpectations, AFailureShowsWhereTheValuesPart) {
  struct Case {
    std::string expected, actual;
    size_t position;
    std::string expectedWindow, actualWindow;
  };
  const std::string head(100, 'a');
  const std::string tail(100, 'z');
  // Positions count characters from 1, not bytes: 伟 and 三 share their first UTF-8 byte, E4, and
  // still part at character 4. When one text is the start of the other, the position is one past
  // the shorter, so abc against abcd gives 4. In the long row 100 letters, <Name> and "Li " make
  // 109 equal characters, which puts the difference at 110.
  const Case cases[] = {
      {"abc", "abd", 3, "abc", "abd"},
      {"abc", "abcd", 4, "abc", "abcd"},
      {"", "x", 1, "", "x"},
      {"名字张伟", "名字张三", 4, "名字张伟", "名字张三"},
      {head + "<Name>Li Na</Name>" + tail, head + "<Name>Li Ma</Name>" + tail, 110, "…a<Name>Li Na</Name>z…",
       "…a<Name>Li Ma</Name>z…"},
  };
  for (const Case& c : cases) {
    // A window of 10 keeps ten characters before the difference and ten from it on. In the long
    // row that is one a, <Name> and "Li " before it, then Na, </Name> and one z. An ellipsis marks
    // a side where text was cut.
    const std::optional<TextDifference> difference = FirstDifference(c.expected, c.actual, 10);
    ASSERT_TRUE(difference) << c.expected;
    EXPECT_EQ(difference->position, c.position) << c.expected;
    EXPECT_EQ(difference->expected, c.expectedWindow);
    EXPECT_EQ(difference->actual, c.actualWindow);
  }
  EXPECT_FALSE(FirstDifference("same", "same"));

  // A long document's failure shows the place and a window, and names the scenario's line.
  RunReport run = SampleRun();
  // <RegInfo> puts nine characters in front of the 110 worked out above, so the texts part at 119.
  // The reports show twenty characters on each side: eleven a's, <Name> and "Li " come before the
  // N.
  const std::string document = "<RegInfo>" + head + "<Name>Li Na</Name>" + tail + "</RegInfo>";
  run.received = {
      {"kelmRegist", "reginfo", 1, "<RegInfo>" + head + "<Name>Li Ma</Name>" + tail + "</RegInfo>"}};
  run.expectations = CheckExpectations({{"reginfo", document, 31}, {"record.crc", "5F3A9C2", 32}}, run, 936);
  const std::string text = RenderRunText(run, Scenario(), {});
  EXPECT_NE(text.find("  FAILED  reginfo (line 31): differs from character 119: expected "
                      "\"…aaaaaaaaaaa<Name>Li Na</Name>zzzzzzzzzzz…\", actual "
                      "\"…aaaaaaaaaaa<Name>Li Ma</Name>zzzzzzzzzzz…\"\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find(head + "<Name>", text.find("expectations:\n")), std::string::npos)
      << "the long values are not shown whole";
  // Short values are shown whole, with the place added after them; 5F3A9C2 has seven characters,
  // so the missing eighth is the difference.
  EXPECT_NE(text.find("  FAILED  record.crc (line 32): expected \"5F3A9C2\", actual \"5F3A9C21\" (differs "
                      "from character 8)\n"),
            std::string::npos)
      << text;
  Json json = RenderRunJson(run, Scenario(), {});
  EXPECT_EQ(AsInt(json["expectations"][0]["line"]), 31);
  EXPECT_EQ(AsUInt(json["expectations"][0]["difference"]["position"]), 119u);
  EXPECT_EQ(AsString(json["expectations"][0]["difference"]["actual"]),
            "…aaaaaaaaaaa<Name>Li Ma</Name>zzzzzzzzzzz…");
  EXPECT_EQ(AsString(json["expectations"][0]["expected"]), document) << "the whole value stays in the JSON";
}

TEST(OrvelHostText, Utf8IsCheckedRepairedAndShown) {
  struct Case {
    std::string bytes;
    size_t firstInvalid;
    std::string repaired;
  };
  const size_t npos = std::string::npos;
  // firstInvalid is a byte offset from 0 and points at the start of the faulty sequence: for ok
  // followed by E4 B8 it is 2, where the unfinished character begins. One replacement stands for a
  // whole run of bad bytes, so different broken texts can be repaired to the same result, as the
  // surrogate and the form past U+10FFFF are.
  const Case cases[] = {
      {"plain", npos, "plain"},
      {"中文", npos, "中文"},
      {"\xF0\x9F\x98\x80", npos, "\xF0\x9F\x98\x80"},
      {"a\xFF", 1, "a\xEF\xBF\xBD"},
      {"\xC0\xAFx", 0, "\xEF\xBF\xBDx"},              // an overlong form
      {"\xED\xA0\x80", 0, "\xEF\xBF\xBD"},            // a surrogate
      {"\xF4\x90\x80\x80", 0, "\xEF\xBF\xBD"},        // past U+10FFFF
      {"ok\xE4\xB8", 2, "ok\xEF\xBF\xBD"},            // cut short
      {"\xFF\xFE\xE4\xB8\xAD", 0, "\xEF\xBF\xBD中"},  // a run of bad bytes is one replacement
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstInvalidUtf8(c.bytes), c.firstInvalid) << ShowBytes(c.bytes);
    EXPECT_EQ(RepairedUtf8(c.bytes), c.repaired) << ShowBytes(c.bytes);
  }
  // Readable characters stay, while the control character and the invalid byte become \x and two
  // digits. The backslash is doubled, so a \x0A written in the text itself cannot be mistaken for
  // an escaped line feed.
  EXPECT_EQ(ShowText("中\n\xFF\\"), "中\\x0A\\xFF\\\\");

  Json object = Json::object();
  // A broken value is kept in two forms: the repaired text under its own key and all the original
  // bytes under the key with _hex, here FF6F6B, since the repair loses what the bad byte was. A
  // valid value gets no second key, so that key's presence tells of a repair.
  SetText(object, "good", "中文");
  SetText(object, "bad",
          "\xFF"
          "ok");
  EXPECT_EQ(AsString(object["good"]), "中文");
  EXPECT_FALSE(object.contains("good_hex"));
  EXPECT_EQ(AsString(object["bad"]), "\xEF\xBF\xBDok");
  EXPECT_EQ(AsString(object["bad_hex"]), "FF6F6B");
}

TEST(OrvelHostOutput, ARequestStillWaitingWhenTheRunEndedShowsNoAnswer) {
  struct Case {
    uint32_t delayMs;
    bool pending;
    bool answered;
  };
  // The second and third rows share the 5000 ms delay and differ only in requestPending, so the
  // flag decides what is shown, not the delay.
  const Case cases[] = {{0, false, true}, {5000, false, true}, {5000, true, false}};
  for (const Case& c : cases) {
    Scenario scenario;
    scenario.server.answer = "{}";
    scenario.server.delayMs = c.delayMs;
    RunReport run = SampleRun();
    run.requestPending = c.pending;
    const std::string text = RenderRunText(run, scenario, {});
    EXPECT_EQ(text.find("the server's answer (status 0):\n  {}") != std::string::npos, c.answered) << text;
    EXPECT_EQ(text.find("the server had not answered when the run ended (scripted delay 5000 ms") !=
                  std::string::npos,
              !c.answered)
        << text;
    EXPECT_EQ(AsBool(RenderRunJson(run, scenario, {})["server"]["answered"]), c.answered);
  }
}

TEST(OrvelHostOutput, TheWorkerLineSaysWhenTheNotificationCame) {
  RunReport run = SampleRun();
  run.runMs = 1234;
  run.closeMs = 56;
  run.events[1].elapsedMs = 789;
  const Scenario scenario;
  run.end = RunEnd::kNotified;
  EXPECT_NE(
      RenderRunText(run, scenario, {})
          .find(
              "worker: the host was notified after 789 ms; the run ended after 1234 ms; close took 56 ms\n"),
      std::string::npos);
  // A run that ended in quiet at 1234 ms can still have a notification on record. At 3018 ms it
  // lies after the end, so the line must not credit it with ending the run and adds it last.
  run.end = RunEnd::kQuiet;
  run.events[1].elapsedMs = 3018;
  EXPECT_NE(RenderRunText(run, scenario, {})
                .find("worker: the log went quiet (no notification) after 1234 ms; close took 56 ms; the "
                      "notification came later, after 3018 ms\n"),
            std::string::npos);
}

TEST(OrvelHostOutput, StableOutputLeavesOutTimesAndDurations) {
  RunReport run = SampleRun();
  run.end = RunEnd::kNotified;
  // The durations are unlike each other, so a number found in the stable text shows which field
  // got into it.
  run.runMs = 1234;
  run.closeMs = 56;
  run.events[1].elapsedMs = 789;
  run.record.emplace_back("time", "2026-12-24 10:14:39");
  Scenario scenario;
  OutputOptions stable;
  stable.stable = true;
  run.events[0].file = ".\\reregist\\cycle.cpp";
  run.events[0].line = 184;
  const std::string text = RenderRunText(run, scenario, stable);
  for (const char* varying : {"1234", "56 ms", "789", "10:14:39", "cycle.cpp", "184", "source"})
    EXPECT_EQ(text.find(varying), std::string::npos) << varying << " in\n" << text;
  EXPECT_NE(text.find("log (level, line):\n  0x0  域信息重新注册策略-重新注册成功\n"), std::string::npos)
      << text;
  OutputOptions sources = stable;
  sources.sources = true;
  EXPECT_NE(RenderRunText(run, scenario, sources).find("  0x0  .\\reregist\\cycle.cpp:184  域信息"),
            std::string::npos)
      << "--sources keeps them";
  EXPECT_EQ(AsInt(RenderRunJson(run, scenario, sources)["log"][0]["line"]), 184);
  EXPECT_FALSE(RenderRunJson(run, scenario, stable)["log"][0].contains("file"));
  EXPECT_FALSE(RenderRunJson(run, scenario, stable)["log"][0].contains("line"));
  // The record's time keeps its key and gets a fixed text, so a stable report still shows that a
  // time was written.
  EXPECT_NE(text.find("time=<time stamp>"), std::string::npos) << text;
  const std::string plain = RenderRunText(run, scenario, {});
  EXPECT_NE(plain.find("notified after 789 ms; the run ended after 1234 ms; close took 56 ms"),
            std::string::npos)
      << plain;
  Json json = RenderRunJson(run, scenario, stable);
  // Durations lose their keys altogether instead of becoming 0 or null, so a reader of stable JSON
  // has to allow for their absence.
  EXPECT_FALSE(json.contains("runMs") || json.contains("closeMs") || json["notifications"][0].contains("ms"));
  EXPECT_EQ(AsString(json["record"]["time"]), "<time stamp>");
}

TEST(OrvelHostOutput, StableTextsNameTheAgentFolderAsAgent) {
  const std::string folder = "C:\\users\\root\\Temp\\orvel-host-12-345";
  // A match ignores case, may occur several times and must end where the folder's name ends. A 6
  // or -7 directly after 345 makes it another folder, which stays as it is, while a backslash, a
  // blank or the end of the text closes the name. The parent folder alone is not hidden.
  const struct {
    std::string text;
    std::string hidden;
  } cases[] = {
      {"写入本地记录失败-" + folder + "\\vesk\\orvel.ini", "写入本地记录失败-<agent>\\vesk\\orvel.ini"},
      {"c:\\USERS\\root\\temp\\ORVEL-HOST-12-345\\kelmRegist.dll", "<agent>\\kelmRegist.dll"},
      {folder + " and " + folder, "<agent> and <agent>"},
      {folder, "<agent>"},
      {folder + "6\\x", folder + "6\\x"},  // another folder whose name starts the same
      {folder + "-7", folder + "-7"},
      {"C:\\users\\root\\Temp", "C:\\users\\root\\Temp"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HideFolder(c.text, folder), c.hidden);
    // The same text goes through the 16-bit overload, and both must agree. Each wide character is
    // copied into one char16_t, which holds for the characters used here; one beyond U+FFFF would
    // be cut where wchar_t has 32 bits.
    const std::wstring wide = Utf8ToWideReplacing(c.text);
    const std::wstring wideFolder = Utf8ToWideReplacing(folder);
    EXPECT_EQ(WideToUtf8(AgentName(HideFolder(std::u16string(wide.begin(), wide.end()),
                                              std::u16string(wideFolder.begin(), wideFolder.end()))
                                       .c_str())),
              c.hidden);
  }
  EXPECT_EQ(HideFolder(folder, ""), folder) << "no folder to hide";
}

TEST(OrvelHostOutput, AnInterruptionIsNamedByTheSignalItCameFrom) {
  // The break key wins over the file: the last row has SIGTERM there and is still Ctrl-Break.
  // Otherwise the file's text counts when it is a known signal name, with or without a line feed
  // at its end. Empty or other content falls back to Ctrl-C and is not copied into the name.
  const struct {
    bool breakKey;
    std::optional<std::string> signalFile;
    const char* name;
  } cases[] = {
      {false, std::nullopt, "Ctrl-C"},  // a console's Ctrl-C, no wine-run
      {false, std::string("SIGTERM\n"), "SIGTERM"},
      {false, std::string("SIGHUP"), "SIGHUP"},
      {false, std::string("SIGINT\n"), "Ctrl-C"},  // which is Ctrl-C
      {false, std::string(""), "Ctrl-C"},          // the file of a run that got no signal
      {false, std::string("SIGKILL; rm -rf /"), "Ctrl-C"},
      {true, std::string("SIGTERM\n"), "Ctrl-Break"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(InterruptionName(c.breakKey, c.signalFile), c.name) << c.signalFile.value_or("(none)");
  EXPECT_EQ(InterruptEventName(L"\\\\.\\pipe\\orvel-host-12-34"), L"Local\\orvel-host-12-34-interrupt");
}

TEST(OrvelHostGolden, AReportIsComparedWithItsGoldenCopyLineByLine) {
  const std::string report = "scenario: a.ini\nlog:\n  成功\n== ok\n";
  // line counts from 1 and is 0 when the copy holds or is missing. A copy that stops early fails
  // at the first line it lacks, here 2, and one that goes on too long at its first extra line, 5.
  // CR LF is read as a line feed, but a CR alone is content and differs.
  const struct {
    const char* what;
    std::optional<std::string> golden;
    bool held;
    bool missing;
    size_t line;
    const char* expected;  // the golden copy's window around the difference
  } cases[] = {
      {"equal", report, true, false, 0, ""},
      {"with CR LF", std::string("scenario: a.ini\r\nlog:\r\n  成功\r\n== ok\r\n"), true, false, 0, ""},
      {"a line changed", std::string("scenario: a.ini\nlog:\n  失败\n== ok\n"), false, false, 3,
       "…nario: a.ini\nlog:\n  失败\n== ok\n"},
      {"a line more", report + "extra\n", false, false, 5, "…ini\nlog:\n  成功\n== ok\nextra\n"},
      {"cut short", std::string("scenario: a.ini\n"), false, false, 2, "scenario: a.ini\n"},
      {"a lone CR stays", std::string("scenario: a.ini\rlog:\n  成功\n== ok\n"), false, false, 1,
       "scenario: a.ini\rlog:\n  成功\n== ok\n"},
      {"none", std::nullopt, false, true, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GoldenResult result = CompareGolden("a.txt", c.golden, report);
    EXPECT_EQ(result.held, c.held);
    EXPECT_EQ(result.missing, c.missing);
    EXPECT_EQ(result.line, c.line);
    // The window reaches twenty characters back, line feeds included. For the changed third line
    // these are 13 from "nario: a.ini" with its line feed, 5 from "log:" with its own, and the two
    // blanks of the indent.
    EXPECT_EQ(result.difference ? result.difference->expected : "", c.expected);
    EXPECT_NE(GoldenLine(result).find(c.held ? ": held" : ": FAILED"), std::string::npos)
        << GoldenLine(result);
  }
  // Only the last extension is replaced, and the folders are dropped, even those of a Windows
  // path. Scenarios of the same name in different folders therefore share one golden name.
  EXPECT_EQ(GoldenFileName("Z:\\ci\\scenarios\\employee-number.ini"), "employee-number.txt");
  EXPECT_EQ(GoldenFileName("a.b.ini"), "a.b.txt");
  EXPECT_EQ(GoldenFileName("plain"), "plain.txt");
}

TEST(OrvelHostJUnit, TextIsEscapedForXml) {
  // XML 1.0 cannot hold a zero byte or a bell, not even as a reference, so they are written out as
  // \x and two digits, while tab, line feed and CR pass. The length 9 is given because a plain
  // literal would end at its zero byte.
  const struct {
    std::string text;
    std::string xml;
  } cases[] = {
      {"<Item value=\"a&b\"/> it's", "&lt;Item value=&quot;a&amp;b&quot;/&gt; it&apos;s"},
      {"line\nnext\ttab\r", "line\nnext\ttab\r"},
      {std::string("nul\0bell\x07", 9), "nul\\x00bell\\x07"},
      {"\xFF\xFEok", "\xEF\xBF\xBDok"},
      {"张伟", "张伟"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(XmlText(c.text), c.xml) << c.text;
}

// The report's counts follow from the test cases: a failure per expectation that did not hold, an error per
// scenario that cannot be used or whose runs failed, the golden copy as a case of its own.
TEST(OrvelHostJUnit, CountsFollowTheCases) {
  Outcome ran;
  ran.scenarioFile = "Z:\\s\\ran.ini";
  // The raw string has the delimiter j because the JSON contains a closing parenthesis followed by
  // a quotation mark, which would end a plain one.
  ran.runs.push_back(Json::parse(R"j({"expectations":[
      {"run":1,"key":"requests","expected":"1","actual":"1","held":true,"line":5},
      {"run":1,"key":"log","expected":"a<b","actual":"(no log line contains it)","held":false,"line":6}]})j"));
  ran.golden = CompareGolden("ran.txt", std::string("other"), "report");
  Outcome unusable;
  unusable.scenarioFile = "bad.ini";
  unusable.failure = kExitScenarioError;
  unusable.error = "bad.ini:2: [server] x: unknown key";
  // The first scenario makes four cases: two expectations, the runs themselves and the golden
  // copy. Of these the log expectation and the golden copy fail. The unusable one makes a single
  // case in error, which gives 4 + 1 tests, 2 failures and 1 error at the top.
  const std::string xml = RenderJUnit({ran, unusable});
  for (const char* part :
       {"<testsuites name=\"orvel-host\" tests=\"5\" failures=\"2\" errors=\"1\">",
        "<testsuite name=\"ran.ini\" tests=\"4\" failures=\"2\" errors=\"0\" skipped=\"0\">",
        "<testcase classname=\"ran.ini\" name=\"requests (line 5)\"/>",
        "<testcase classname=\"ran.ini\" name=\"log (line 6)\">\n      <failure type=\"expectation\" "
        "message=\"expected &quot;a&lt;b&quot;, actual &quot;(no log line contains it)&quot;\">",
        "<testcase classname=\"ran.ini\" name=\"runs\"/>",
        "<testcase classname=\"ran.ini\" name=\"golden copy ran.txt\">\n      <failure type=\"golden\"",
        "<testsuite name=\"bad.ini\" tests=\"1\" failures=\"0\" errors=\"1\" skipped=\"0\">",
        "<error type=\"scenario_error\" message=\"bad.ini:2: [server] x: unknown key\">"})
    EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
}

TEST(OrvelHostOutput, BytesAreShownSafelyAndXmlIndented) {
  // Length 12 carries the text past its zero byte: nine characters, a line feed, 00 and E4.
  // Quotation marks stay as they are; the backslash is doubled.
  EXPECT_EQ(ShowBytes(std::string("{\"a\":\"\\\"}\n\x00\xE4", 12)), "{\"a\":\"\\\\\"}\\x0A\\x00\\xE4");
  EXPECT_EQ(IndentXml("<?xml v ?><R><I a=\"1\"/><I a=\"2\"/></R>"),
            "<?xml v ?>\n<R>\n  <I a=\"1\"/>\n  <I a=\"2\"/>\n</R>");
}

// orvel-host.exe on a scenario, as a script runs it.

}  // namespace
}  // namespace orvel::sim
