// orvel-host's behaviour that needs Windows: the layout of the agent folder on disk, texts through the
// system's code pages, and the bundled examples run against the real plug-in, which report the expected
// log lines, documents and records. The logic alone (scenarios, keys, expectations, reports, options) is
// tested on the native lane (tests/native/orvel_host_*_test.cpp).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/unique_resource.h"
#include "tests/native/support/orvel_host_report_support.h"
#include "tests/win32/support/build_settings.h"
#include "tests/win32/support/under_wine.h"
#include "tools/orvel_host/code_page_check.h"
#include "tools/orvel_host/expectations.h"
#include "tools/orvel_host/json.h"
#include "tools/orvel_host/layout.h"
#include "tools/orvel_host/outcome.h"
#include "tools/orvel_host/pe_image.h"
#include "tools/orvel_host/report.h"
#include "tools/orvel_host/scenario.h"
#include "tools/orvel_host/scenario_keys.h"
#include "tools/orvel_host/win_text.h"

namespace orvel::sim {
namespace {

using platform::win32::UniqueHandle;

// A bare name is a DLL of the kit's preload folder, anything with a folder part a path from the scenario's
// folder; in the layout they all sit in preload\, in the scenario's order.
TEST(OrvelHostScenario, PreloadNamesKitFilesOrPathsFromTheScenario) {
  FileError error;
  const std::optional<Scenario> scenario =
      ParseScenario("[host]\npreload = libgcc_s_dw2-1.dll ,other\\x.dll,..\\y.dll, C:\\abs\\z.dll,./w.dll\n",
                    "p.ini", error);
  ASSERT_TRUE(scenario) << error.Describe();
  // Blanks on either side of a comma are dropped, and slashes stay as written; the paths are
  // worked out later by PreloadSource.
  const std::vector<std::string> expected = {"libgcc_s_dw2-1.dll", "other\\x.dll", "..\\y.dll",
                                             "C:\\abs\\z.dll", "./w.dll"};
  EXPECT_EQ(scenario->host.preload, expected);
  // Kept so that a DLL that turns out to be missing can be reported with the scenario's line.
  EXPECT_EQ(scenario->host.preloadLine, 2);

  Kit kit;
  kit.doublesFolder = L"C:\\kit\\doubles";
  std::vector<std::wstring> sources;
  for (const std::string& entry : scenario->host.preload)
    sources.push_back(PreloadSource(kit, entry, L"C:\\scenarios\\mine"));
  // "..\y.dll" goes up from C:\scenarios\mine to C:\scenarios\y.dll, and the full path stays as it
  // is. "./w.dll" shows how to name a DLL that lies right beside the scenario: the "./" is a
  // folder part, and without it the name would be looked for in the kit.
  EXPECT_EQ(sources, (std::vector<std::wstring>{L"C:\\kit\\doubles\\preload\\libgcc_s_dw2-1.dll",
                                                L"C:\\scenarios\\mine\\other\\x.dll", L"C:\\scenarios\\y.dll",
                                                L"C:\\abs\\z.dll", L"C:\\scenarios\\mine\\w.dll"}));
  // Only the file name survives in the layout, so two entries with the same name would land on one
  // file; that is why the reader refuses x\Lib.dll together with LIB.DLL.
  EXPECT_EQ(PreloadedFiles(*scenario, LayoutPaths{L"C:\\agent"}),
            (std::vector<std::wstring>{L"C:\\agent\\preload\\libgcc_s_dw2-1.dll",
                                       L"C:\\agent\\preload\\x.dll", L"C:\\agent\\preload\\y.dll",
                                       L"C:\\agent\\preload\\z.dll", L"C:\\agent\\preload\\w.dll"}));

  const std::optional<Scenario> none = ParseScenario("[host]\nruns = 1\n", "n.ini", error);
  ASSERT_TRUE(none);
  EXPECT_TRUE(PreloadedFiles(*none, LayoutPaths{L"C:\\agent"}).empty());
}

// A request is compared as the bytes sent: the expectation's text in the run's code page, and a \xHH
// that is not part of UTF-8 text as that byte.
TEST(OrvelHostExpectations, ARequestIsComparedAsTheBytesSentInTheRunsCodePage) {
  struct Case {
    unsigned int codePage;
    std::string sent;
    std::string expected;
    bool held;
  };
  // In code page 1252 ü is the single byte FC, in UTF-8 the two bytes C3 BC. In the last row the
  // expectation's C3 BC is valid UTF-8, so it is read as ü and becomes FC, which is not the C3 BC
  // that was sent. In 936 the name 张伟 is D5 C5 CE B0, and it may be written either as text or as
  // those four escapes.
  const Case cases[] = {
      {1252, "{\"name\":\"M\xFCller\"}", "{\"name\":\"M\xFCller\"}",
       true},  // the escape, as the report shows it
      {1252, "{\"name\":\"M\xFCller\"}", "{\"name\":\"Müller\"}", true},       // the text
      {1252, "{\"name\":\"M\xC3\xBCller\"}", "{\"name\":\"Müller\"}", false},  // UTF-8 sent is not 1252
      {936, "{\"adAccount\":\"\xD5\xC5\xCE\xB0\"}", "{\"adAccount\":\"张伟\"}", true},
      {936, "{\"adAccount\":\"\xD5\xC5\xCE\xB0\"}", "{\"adAccount\":\"\xD5\xC5\xCE\xB0\"}", true},
      {936, "{\"adAccount\":\"张伟\"}", "{\"adAccount\":\"张伟\"}", false},
      {1252, "M\xFC", "M\xFD", false},
      {1252, "M\xC3\xBC", "M\xC3\xBC", false},  // UTF-8 written is text, and ü is one byte in 1252
  };
  for (const Case& c : cases) {
    RunReport run = SampleRun();
    // A single request replaces all that the sample received, so the one result can only be about
    // these bytes.
    run.received = {{"kelmRegist", "request", 1, c.sent}};
    const std::vector<ExpectationResult> results =
        CheckExpectations({{"request", c.expected, 7}}, run, c.codePage);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].held, c.held) << ShowBytes(c.expected) << " under " << c.codePage;
    EXPECT_EQ(results[0].actual, ShowBytes(c.sent)) << "the actual side as the report shows the request";
    // A difference goes with a failure, and an expectation that held carries none.
    EXPECT_EQ(results[0].difference.has_value(), !c.held);
  }
}

// The employee number and the record reach the plug-in through the run's code page: what it cannot carry
// is named with the value, the code page and what the plug-in gets instead.
TEST(OrvelHostCodePage, TextsTheCodePageCannotCarryAreNamed) {
  // Code page 1252 has É but no Chinese characters, 936 has 张伟 but no É, so each page finds fault
  // with other lines. The usercode is given as two bytes that are not UTF-8 text, and neither page
  // warns about it.
  const std::string text =
      "[host]\nruns = 2\n[user]\nemployee_number = 张伟01\n[user.2]\nemployee_number = É\n"
      "[record]\nname = Éva\nusercode = \"\\xD5\\xC5\"\ncrc = 5F3A9C21\n";
  FileError error;
  const std::optional<Scenario> scenario = ParseScenario(text, "cp.ini", error);
  ASSERT_TRUE(scenario) << error.Describe();
  struct Case {
    unsigned int codePage;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {1252,
       {"cp.ini:4: [user] employee_number: \"张伟01\" cannot be written in code page 1252; the plug-in gets "
        "\"??01\""}},
      {936,
       {"cp.ini:6: [user.2] employee_number: \"É\" cannot be written in code page 936",
        "cp.ini:8: [record] name: \"Éva\" cannot be written in code page 936"}},
  };
  for (const Case& c : cases) {
    const std::vector<CodePageWarning> warnings = CodePageWarnings(*scenario, c.codePage);
    ASSERT_EQ(warnings.size(), c.warnings.size()) << c.codePage;
    for (size_t i = 0; i < warnings.size(); ++i) {
      const std::string described = warnings[i].Describe("cp.ini");
      // Only the beginning is compared, so the rows for 936 can leave out what the plug-in gets
      // instead. The row for 1252 states it: each of the two Chinese characters becomes one
      // question mark, and "01" stays.
      EXPECT_EQ(described.rfind(c.warnings[i], 0), 0u) << described;
      // A warning makes sense only where the value really changes on its way.
      EXPECT_NE(warnings[i].becomes, warnings[i].entry.value);
    }
  }
  Outcome outcome;
  outcome.scenarioFile = "cp.ini";
  outcome.warnings = CodePageWarnings(*scenario, 1252);
  // Parsing without exceptions: output that is no JSON becomes a discarded value, and the checks
  // fail instead of the program.
  Json json = Json::parse(RenderOutcomeJson(outcome), nullptr, false);
  ASSERT_EQ(json["warnings"].size(), 1u);
  EXPECT_EQ(AsString(json["warnings"][0]["value"]), "张伟01");
  EXPECT_EQ(AsUInt(json["warnings"][0]["codePage"]), 1252u);
  EXPECT_EQ(AsInt(json["warnings"][0]["line"]), 4);
  EXPECT_NE(WarningLines(outcome).find("warning: cp.ini:4: [user] employee_number"), std::string::npos);
}

// orvel-host.exe on a scenario, as a script runs it.
struct HostRun {
  DWORD exitCode = 0;
  std::string out;
  std::string err;
};

std::string Env(const char* name) {
  return orvel::testing::BuildSetting(name);
}

// Reads until ReadFile fails, which it does once the last write end of the pipe is closed. If a
// write end stayed open in this process, the loop would not end.
void Drain(HANDLE pipe, std::string* into) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
    into->append(buffer, got);
}

// Starts the host with both outputs on pipes, reads them to their end and then takes the exit
// code. When a pipe or the process cannot be made, the failure is recorded and an empty result
// with exit code 0 comes back, so a later check of the exit code alone may still pass.
HostRun RunHost(const std::string& arguments) {
  HostRun run;
  // TRUE makes both ends of each pipe inheritable; the child needs that for the write ends it gets
  // as its standard output and error.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  UniqueHandle outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(outRead.put(), outWrite.put(), &inherit, 0) ||
      !CreatePipe(errRead.put(), errWrite.put(), &inherit, 0)) {
    ADD_FAILURE() << "no pipes";
    return run;
  }
  // The read ends are for this process alone and are taken out of what the child inherits.
  SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outWrite.get();
  startup.hStdError = errWrite.get();
  // A string of its own, not a constant, because CreateProcessW may write into the command line.
  // The program's path is quoted since it may hold blanks.
  std::wstring commandLine = Utf8ToWideReplacing("\"" + Env("ORVEL_HOST") + "\" " + arguments);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &started)) {
    ADD_FAILURE() << "cannot start " << Env("ORVEL_HOST") << ": " << GetLastError();
    return run;
  }
  // CreateProcessW hands over two handles that the caller must close; these owners do it on
  // return.
  UniqueHandle process(started.hProcess);
  UniqueHandle thread(started.hThread);
  // The child has its own copies by now. These must be closed before the reading starts, or Drain
  // would wait for an end that never comes.
  outWrite.reset();
  errWrite.reset();
  std::string err;
  HANDLE errPipe = errRead.get();
  // The two pipes are read at the same time. Reading one after the other could lock up: a child
  // that fills the error pipe waits for a reader, while this side still waits for the end of its
  // output.
  std::thread errReader([errPipe, &err] { Drain(errPipe, &err); });
  Drain(outRead.get(), &run.out);
  // Only after the join is err complete and free to be read from this thread.
  errReader.join();
  run.err = err;
  // The pipes can close a little before the process is gone, and until then GetExitCodeProcess
  // would report it as still active.
  WaitForSingleObject(process.get(), INFINITE);
  GetExitCodeProcess(process.get(), &run.exitCode);
  return run;
}

// The path is quoted for the command line, so an examples folder with blanks stays one argument.
std::string Example(const char* name) {
  return "\"" + Env("ORVEL_EXAMPLES") + "\\" + name + "\"";
}

Json Parsed(const HostRun& run) {
  // No exceptions here either: broken output gives a discarded value, and the failure prints both
  // streams to show what came instead.
  Json report = Json::parse(run.out, nullptr, false);
  EXPECT_FALSE(report.is_discarded()) << run.out << run.err;
  return report;
}

// For examples that are expected to succeed. The exit code is checked before the output is read,
// and the error stream is shown with it.
Json RunExample(const char* name) {
  const HostRun run = RunHost("--json " + Example(name));
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  return Parsed(run);
}

// Takes a reference that is not const because it indexes the run by name; a run without a log
// gives an empty list, which then fails the comparison.
std::vector<std::string> LogTexts(Json& run) {
  std::vector<std::string> texts;
  for (Json& line : run["log"])
    texts.push_back(AsString(line["text"]));
  return texts;
}

// The name of the user running the tests, in UTF-8 as the report has it. It differs between
// machines, so the expected lines are built from it instead of being written out.
std::string ConsoleUser() {
  wchar_t name[256] = {};
  DWORD size = 256;
  GetUserNameW(name, &size);
  return WideToUtf8(std::wstring(name));
}

const char kPrefix[] = "域信息重新注册策略";

std::string Line(const std::string& rest) {
  return kPrefix + rest;
}

// The first run registers and leaves a record; the second finds the same user name in that record
// and does nothing more. Both belong to one invocation of the host, so the second sees what the
// first has written.
TEST(OrvelHostExamples, DomainAccountRegistersOnceThenFindsTheHolderUnchanged) {
  Json report = RunExample("domain-account.ini");
  // Both runs are indexed below, so their number must be certain first.
  ASSERT_EQ(report["runs"].size(), 2u);
  Json& first = report["runs"][0];
  const std::string user = ConsoleUser();
  // Taken from the report, so the example's answer can be edited without touching this list. The
  // document a few lines further down is taken from the report too, and is checked in full on its
  // own.
  const std::string answer = AsString(report["server"]["answer"]);
  const std::vector<std::string> expected = {
      Line(":Open"),
      Line(":执行"),
      Line("-plcId-域信息重新注册-总部-funid-12l"),
      Line("-Quessa"),
      Line("-第一次下策略"),
      Line("-获取当前域用户名-" + user),
      Line("-获取name和本地记录的不一样，更新到服务器"),
      Line("-ini 1"),
      Line("-服务器返回-" + answer),
      Line("-发送Dovrin数据-") + AsString(first["reginfo"][0]["text"]),
      Line("-重新注册成功"),
      Line("-通知框架成功"),
      Line(":close"),
  };
  // The whole list in its order: a line too many, too few or out of place fails.
  EXPECT_EQ(LogTexts(first), expected);
  EXPECT_EQ(AsString(first["end"]), "notified");
  EXPECT_EQ(AsUInt(first["log"][0]["level"]), 0x10000u);
  EXPECT_EQ(AsString(first["log"][0]["file"]), ".\\domainfun.cpp");
  EXPECT_EQ(AsUInt(first["log"][3]["level"]), 0x10001u);
  EXPECT_EQ(first["notifications"].size(), 1u);
  // The request is shown as its bytes, which is why the final line feed appears as \x0A.
  EXPECT_EQ(AsString(first["request"][0]["bytes"]),
            "{\"adAccount\":\"" + user + "\",\"step\":\"checkWorkId\"}\\x0A");
  EXPECT_EQ(AsString(first["reginfo"][0]["text"]),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><RegInfo>"
            "<Item title=\"组织机构\" key=\"orgInfo\" value=\"总部/研发中心/平台部\"/>"
            "<Item title=\"姓名\" key=\"holderName\" value=\"张伟\"/>"
            "<Item title=\"员工编号\" key=\"userCode\" value=\"E10086\"/>"
            "<Item title=\"联系电话\" key=\"tel\" value=\"010-62345678\"/>"
            "<Item title=\"邮箱\" key=\"email\" value=\"zhang.wei@example.com\"/></RegInfo>");
  EXPECT_EQ(AsString(first["record"]["crc"]), "5F3A9C21");
  EXPECT_EQ(AsString(first["record"]["name"]), user);
  // The form YYYY-MM-DD HH:MM:SS has 10 + 1 + 8 = 19 characters; the value itself differs from run
  // to run.
  EXPECT_EQ(AsString(first["record"]["time"]).size(), 19u);

  Json& second = report["runs"][1];
  // Seven lines instead of thirteen: after the comparison with the record nothing is asked of the
  // server, so no notification comes and the run ends because the log went quiet.
  EXPECT_EQ(LogTexts(second),
            (std::vector<std::string>{
                Line(":Open"), Line(":执行"), Line("-plcId-域信息重新注册-总部-funid-12l"), Line("-Quessa"),
                Line("-获取当前域用户名-" + user), Line("-获取员工name和本地记录的一样"), Line(":close")}));
  EXPECT_EQ(AsString(second["end"]), "quiet");
  EXPECT_TRUE(second["request"].empty());
  EXPECT_TRUE(second["notifications"].empty());
  // The comparison includes the time stamp, so a second run that wrote the same values again at a
  // later second would be noticed.
  EXPECT_EQ(second["record"], first["record"]);
}

TEST(OrvelHostExamples, EmployeeNumberSendsTheSwitchedOnItems) {
  Json report = RunExample("employee-number.ini");
  ASSERT_EQ(report["runs"].size(), 1u);
  Json& run = report["runs"][0];
  const std::vector<std::string> texts = LogTexts(run);
  // Guards the range below, which reaches up to index 8.
  ASSERT_GE(texts.size(), 9u);
  // Leaves out the first three lines and checks the next six in order: the switch, the first
  // policy, loading the library, finding its function, the number and its comparison.
  EXPECT_EQ(
      std::vector<std::string>(texts.begin() + 3, texts.begin() + 9),
      (std::vector<std::string>{Line("-策略开启"), Line("-第一次下策略"), Line("-加载NAXGetUserDll.dll"),
                                Line("-获取nax_get_current_user2函数地址"), Line("-获取员工编号-E20417"),
                                Line("-获取员工编号和本地记录的不一样，更新到服务器")}));
  EXPECT_EQ(texts.back(), Line(":close"));
  EXPECT_EQ(AsString(run["request"][0]["bytes"]), "{\"step\":\"checkWorkId\",\"workId\":\"E20417\"}\\x0A");
  // Three items, where the domain account example sends five: the employee number and the e-mail
  // address are not among them.
  EXPECT_EQ(AsString(run["reginfo"][0]["text"]),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><RegInfo>"
            "<Item title=\"组织机构\" key=\"orgInfo\" value=\"华东分公司/财务部\"/>"
            "<Item title=\"姓名\" key=\"holderName\" value=\"李娜\"/>"
            "<Item title=\"联系电话\" key=\"tel\" value=\"021-55501234\"/></RegInfo>");
  // The record now holds the number under usercode, which is what a later run compares with.
  EXPECT_EQ(AsString(run["record"]["usercode"]), "E20417");
  EXPECT_EQ(AsString(run["record"]["crc"]), "77E0B4D2");
}

TEST(OrvelHostExamples, PolicyChangeClearsThePresetRecordAndRegistersAgain) {
  Json report = RunExample("policy-change.ini");
  ASSERT_EQ(report["runs"].size(), 2u);
  const std::vector<std::string> first = LogTexts(report["runs"][0]);
  const std::vector<std::string> second = LogTexts(report["runs"][1]);
  // Looks for a complete line anywhere in the log, so these checks say nothing about the order or
  // about further lines.
  auto has = [](const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  EXPECT_TRUE(has(first, Line("-策略变化-重新上报")));
  EXPECT_TRUE(has(first, Line("-获取员工编号和本地记录的不一样，更新到服务器")));
  EXPECT_TRUE(has(first, Line("-重新注册成功")));
  // The preset record has given way to the policy's own value. The second run therefore sees no
  // change of policy.
  EXPECT_EQ(AsString(report["runs"][0]["record"]["crc"]), "9D8C7B6A");
  EXPECT_NE(AsString(report["runs"][0]["reginfo"][0]["text"]).find("华东分公司/审计部"), std::string::npos);
  EXPECT_FALSE(has(second, Line("-策略变化-重新上报")));
  // With the record up to date the number matches as well, so the second run hands over no
  // document.
  EXPECT_TRUE(has(second, Line("-获取员工编号和本地记录的一样")));
  EXPECT_TRUE(report["runs"][1]["reginfo"].empty());
}

TEST(OrvelHostExamples, ServerOutageRegistersNothingAndAsksAgain) {
  // The record is preset with another holder, E10001, and the failed registration does not
  // overwrite it. The number E20417 differs from it in the second run just as in the first, which
  // is why both runs ask the server.
  Json report = RunExample("server-outage.ini");
  ASSERT_EQ(report["runs"].size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE("run " + std::to_string(i + 1));
    Json& run = report["runs"][i];
    std::vector<std::string> expected = {Line(":Open"), Line(":执行"),
                                         Line("-plcId-员工编号注册-华东-funid-7l"), Line("-策略开启")};
    // The lines about loading the library and finding its function come in the first run only; the
    // second goes straight to the number.
    if (i == 0)
      expected.insert(expected.end(),
                      {Line("-加载NAXGetUserDll.dll"), Line("-获取nax_get_current_user2函数地址")});
    // The answer is empty, so its line ends at the dash. The reason names the server's status,
    // 503, and the framework is notified in spite of the failure.
    expected.insert(expected.end(),
                    {Line("-获取员工编号-E20417"), Line("-获取员工编号和本地记录的不一样，更新到服务器"),
                     Line("-ini 1"), Line("-服务器返回-"), Line("-服务器请求失败-"),
                     Line("-失败原因-SendRequest 503"), Line("-通知框架成功"), Line(":close")});
    EXPECT_EQ(LogTexts(run), expected);
    EXPECT_EQ(run["request"].size(), 1u) << "each run asks the server";
    EXPECT_TRUE(run["reginfo"].empty()) << "nothing is handed over";
    EXPECT_EQ(run["notifications"].size(), 1u);
    EXPECT_EQ(AsString(run["record"]["usercode"]), "E10001") << "the earlier holder stays recorded";
    EXPECT_EQ(AsString(run["record"]["crc"]), "77E0B4D2");
  }
  // An equal record, time stamp included, means that a third run would start from the same place.
  EXPECT_EQ(report["runs"][1]["record"], report["runs"][0]["record"]);
}

// The exit code separates two kinds of trouble: 2 for a command line or scenario that cannot be
// used, 3 for a scenario that was read but whose run failed. Scripts can rely on it, and the error
// text says which file, line and key to look at.
TEST(OrvelHostCommandLine, UnusableScenarioOrPluginGivesExitTwoAndSaysWhy) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring bad = std::wstring(temp) + L"orvel-host-test-bad.ini";
  ASSERT_TRUE(WriteWholeFile(bad, "[host]\nruns = 1\n\n[server]\nstauts = 0\n"));
  const HostRun unknownKey = RunHost("\"" + WideToUtf8(bad) + "\"");
  EXPECT_EQ(unknownKey.exitCode, 2u);
  EXPECT_NE(unknownKey.err.find("orvel-host-test-bad.ini:5: [server] stauts: unknown key"), std::string::npos)
      << unknownKey.err;
  // Nothing goes to standard output, so a caller that reads a report from there does not get half
  // of one.
  EXPECT_TRUE(unknownKey.out.empty());

  ASSERT_TRUE(WriteWholeFile(bad, "[host]\nplugin = no-such-plugin.dll\n"));
  const HostRun noPlugin = RunHost("\"" + WideToUtf8(bad) + "\"");
  EXPECT_EQ(noPlugin.exitCode, 3u) << "a missing plug-in is a failed run";
  EXPECT_NE(noPlugin.err.find("orvel-host-test-bad.ini:2: [host] plugin: the plug-in "), std::string::npos)
      << noPlugin.err;
  EXPECT_NE(noPlugin.err.find("no-such-plugin.dll does not exist"), std::string::npos) << noPlugin.err;
  DeleteFileW(bad.c_str());

  const HostRun noFile = RunHost(Example("no-such-scenario.ini"));
  EXPECT_EQ(noFile.exitCode, 2u);
  EXPECT_NE(noFile.err.find("cannot read the scenario file"), std::string::npos) << noFile.err;

  // The scenario named here exists and is good, so the exit code can only come from the misspelt
  // option.
  const HostRun badOption = RunHost("--jsn " + Example("domain-account.ini"));
  EXPECT_EQ(badOption.exitCode, 2u);
  EXPECT_NE(badOption.err.find("unknown option --jsn"), std::string::npos) << badOption.err;
}

// The system's own message for `code` in its language, as UTF-8 without the line break it ends with.
std::string OwnSystemMessage(DWORD code) {
  wchar_t text[512] = {};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                text, ARRAYSIZE(text), nullptr);
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' '))
    --length;
  return WideToUtf8(std::wstring(text, length));
}

// The message orvel-host shows for `code`: under Wine its own message tables, pinned in the test's code
// page 936; Windows words them otherwise ("The specified module could not be found.", Microsoft's System
// Error Codes page, https://learn.microsoft.com/windows/win32/debug/system-error-codes--0-499-), so there
// the expectation is the system's own message, which must be there and be one line.
std::string ExpectedMessage(DWORD code, const std::string& wine) {
  if (testing::RunsUnderWine())
    return wine;
  const std::string own = OwnSystemMessage(code);
  EXPECT_FALSE(own.empty()) << "Windows has a message for " << code;
  EXPECT_EQ(own.find_first_of("\r\n"), std::string::npos) << own;
  return own;
}

// The Windows error of a plug-in that does not load is read right after LoadLibraryExW failed: a file that
// is no DLL gives 193, a DLL whose dependency is not there 126, each with the system's message.
TEST(OrvelHostCommandLine, APluginThatDoesNotLoadNamesItsWindowsError) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring notADll = std::wstring(temp) + L"orvel-host-test-not-a-dll.dll";
  ASSERT_TRUE(WriteWholeFile(notADll, "MZ? no, a text file\r\n"));
  const struct {
    const char* what;
    std::string plugin;
    std::string error;
  } cases[] = {
      {"no DLL", WideToUtf8(notADll),
       "error 193 (" + ExpectedMessage(ERROR_BAD_EXE_FORMAT, "%1 的 EXE 格式无效。") + ")"},
      {"a dependency missing", Env("ORVEL_DEPENDENT_PLUGIN"),
       "error 126 (" + ExpectedMessage(ERROR_MOD_NOT_FOUND, "找不到模块。") + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const HostRun run = RunHost("--plugin \"" + c.plugin + "\" " + Example("domain-account.ini"));
    EXPECT_EQ(run.exitCode, 3u);
    EXPECT_NE(run.err.find("cannot load the plug-in "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  }
  DeleteFileW(notADll.c_str());
}

TEST(OrvelHostCommandLine, HelpPrintsTheUsageAndExitsZero) {
  const HostRun help = RunHost("--help");
  EXPECT_EQ(help.exitCode, 0u) << help.err;
  // rfind with position 0 matches at the very beginning only, so nothing may be printed ahead of
  // the usage.
  EXPECT_EQ(help.out.rfind("usage: orvel-host", 0), 0u) << help.out;
  for (const char* option : {"--stable", "--keep-record", "--codepage", "Exit status: 0"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  // Help that was asked for is output, not an error.
  EXPECT_TRUE(help.err.empty()) << help.err;
}

// GetTempPathW gives a path that ends in a backslash, so the name is simply appended. Nothing is
// created here; the callers make the file or folder and remove it.
std::wstring TempFolder(const std::wstring& name) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + name;
}

// [host] preload: a DLL that is not there or does not load fails the run naming it; one that loads is in
// the process before the plug-in, as the test plug-in sees from its own load (it then hangs in execute,
// which the watchdog ends).
TEST(OrvelHostCommandLine, PreloadedDllsAreLoadedBeforeThePluginOrFailTheRun) {
  const std::wstring folder = TempFolder(L"orvel-host-preload");
  ASSERT_TRUE(MakeFolders(folder + L"\\runtime"));
  // The runtime DLLs come from the kit beside orvel-host. They are copied below the scenario's
  // folder so that the last case can name them by a path relative to the scenario.
  const std::wstring kitPreload = FolderOf(Utf8ToWideReplacing(Env("ORVEL_HOST"))) + L"\\doubles\\preload";
  for (const wchar_t* name : {L"libwinpthread-1.dll", L"libgcc_s_dw2-1.dll"})
    ASSERT_TRUE(
        CopyFileW((kitPreload + L"\\" + name).c_str(), (folder + L"\\runtime\\" + name).c_str(), FALSE))
        << WideToUtf8(kitPreload) << " holds no " << WideToUtf8(name);
  ASSERT_TRUE(WriteWholeFile(folder + L"\\runtime\\not-a-dll.dll", "MZ but no more"));
  const std::wstring scenario = folder + L"\\preload.ini";
  const std::string scenarioArgument = "\"" + WideToUtf8(scenario) + "\"";

  // The first DLL is there and the second is not, so the message must pick out the right entry.
  // Both are bare names and are looked for in the kit's preload folder.
  ASSERT_TRUE(WriteWholeFile(scenario, "[host]\npreload = libwinpthread-1.dll, no-such-runtime.dll\n"));
  const HostRun missing = RunHost(scenarioArgument);
  EXPECT_EQ(missing.exitCode, 3u) << missing.err;
  EXPECT_NE(missing.err.find("preload.ini:2: [host] preload: the DLL "), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("doubles\\preload\\no-such-runtime.dll does not exist (a bare name"),
            std::string::npos)
      << missing.err;

  // This file exists, so the check for a missing DLL passes and the error comes from loading it.
  // The path in the message is that of the copy in the layout's preload folder.
  ASSERT_TRUE(WriteWholeFile(scenario, "[host]\npreload = runtime\\not-a-dll.dll\n"));
  const HostRun unloadable = RunHost(scenarioArgument);
  EXPECT_EQ(unloadable.exitCode, 3u) << unloadable.err;
  EXPECT_NE(unloadable.err.find("cannot load the preloaded DLL "), std::string::npos) << unloadable.err;
  EXPECT_NE(unloadable.err.find("\\preload\\not-a-dll.dll: "), std::string::npos) << unloadable.err;

  // The plug-in used next never returns from execute, so the limit for a call is set to 1000 ms to
  // keep the test short.
  ASSERT_TRUE(WriteWholeFile(scenario,
                             "[host]\ncall_timeout_ms = 1000\n"
                             "preload = runtime\\libwinpthread-1.dll, runtime\\libgcc_s_dw2-1.dll\n"));
  const HostRun loaded =
      RunHost("--json --plugin \"" + Env("ORVEL_HANGING_PLUGIN") + "\" " + scenarioArgument);
  // The run counts as failed because the watchdog ended it, but the report is still written and is
  // read below.
  EXPECT_EQ(loaded.exitCode, 3u) << loaded.err;
  Json report = Parsed(loaded);
  ASSERT_EQ(report["preloaded"].size(), 2u) << loaded.out;
  // The report names the files the DLLs were taken from, not their copies in the layout, and in
  // the scenario's order.
  EXPECT_EQ(AsString(report["preloaded"][0]), WideToUtf8(folder + L"\\runtime\\libwinpthread-1.dll"));
  EXPECT_EQ(AsString(report["preloaded"][1]), WideToUtf8(folder + L"\\runtime\\libgcc_s_dw2-1.dll"));
  // The log of a run that did not finish is kept under its own name. The first line is written
  // only when the runtime was in the process as the plug-in was loaded, so its presence proves the
  // order of loading.
  EXPECT_EQ(
      LogTexts(report["unfinished"]),
      (std::vector<std::string>{"libgcc_s_dw2-1.dll was loaded before the plug-in", "hanging in execute"}))
      << loaded.out;
  RemoveLayout(folder);
}

// A layout folder and a scenario file whose names are not ASCII, as under a user's own folders: both
// reach Wine's file system intact, and the record of the folder survives invocations with --keep-record.
TEST(OrvelHostRuns, KeepRecordCarriesTheRecordOfANonAsciiLayoutAcrossInvocations) {
  const std::wstring layout = TempFolder(L"orvel-host 代理 目录");
  const std::wstring scenario = TempFolder(L"场景 一.ini");
  const std::optional<std::string> example =
      ReadWholeFile(Utf8ToWideReplacing(Env("ORVEL_EXAMPLES") + "\\employee-number.ini"));
  ASSERT_TRUE(example);
  ASSERT_TRUE(WriteWholeFile(scenario, *example));
  // The blanks at the end here and at the beginning of file keep the arguments apart, also when a
  // step has no option between them.
  const std::string common = "--json --layout \"" + WideToUtf8(layout) + "\" ";
  const std::string file = " \"" + WideToUtf8(scenario) + "\"";

  struct Step {
    const char* options;
    const char* logged;
    unsigned int notifications;
    DWORD exitCode;  // the example expects a registration: 1 when the record made it unnecessary
  };
  // The steps build on each other through the layout folder. The first starts without a record and
  // registers, the second keeps that record and finds the number unchanged, and the third drops it
  // again and registers anew, so without the option an old record has no effect.
  const Step steps[] = {
      {"", "-第一次下策略", 1, 0},
      {"--keep-record", "-获取员工编号和本地记录的一样", 0, 1},
      {"", "-第一次下策略", 1, 0},
  };
  for (const Step& step : steps) {
    const HostRun run = RunHost(common + step.options + file);
    EXPECT_EQ(run.exitCode, step.exitCode) << step.options << run.err;
    Json report = Parsed(run);
    ASSERT_EQ(report["runs"].size(), 1u) << run.out;
    const std::vector<std::string> texts = LogTexts(report["runs"][0]);
    EXPECT_NE(std::find(texts.begin(), texts.end(), Line(step.logged)), texts.end()) << step.options;
    EXPECT_EQ(report["runs"][0]["notifications"].size(), step.notifications) << step.options;
    EXPECT_EQ(AsString(report["layout"]), WideToUtf8(layout));
    // The configuration lies under the layout's name as given, which shows that the folder was not
    // made under a garbled one.
    EXPECT_TRUE(FileExists(layout + L"\\vesk\\orvel.ini"));
  }
  DeleteFileW(scenario.c_str());
  RemoveLayout(layout);
}

// The employee-number example's policy, without its answer and expectations.
std::string EnrolmentWithoutAnswer() {
  std::string text =
      ReadWholeFile(Utf8ToWideReplacing(Env("ORVEL_EXAMPLES") + "\\employee-number.ini")).value_or("");
  text = text.substr(0, text.find("[expect]"));
  const size_t answer = text.find("answer = ");
  EXPECT_NE(answer, std::string::npos);
  return text.erase(answer, text.find('\n', answer) + 1 - answer);
}

// An answer longer than any fixed buffer of the doubles, written in the scenario, generated or read from a
// file beside it, reaches the plug-in whole: the document it hands over holds the name from the answer's
// end.
TEST(OrvelHostRuns, AnswersOfAnyLengthReachThePluginWhole) {
  const std::wstring folder = TempFolder(L"orvel-host-long-answers");
  ASSERT_TRUE(MakeFolders(folder));
  const std::string padding(70000, 'p');  // more than the 65,535 units the doubles once read
  const std::string json = "{\"user\":{\"note\":\"" + padding + "\",\"name\":\"李娜\",\"orgPath\":\"华东\"}}";
  ASSERT_TRUE(WriteWholeFile(folder + L"\\answer.json", json));
  const struct {
    const char* what;
    std::string server;
  } cases[] = {
      {"written in the scenario", "answer = " + json + "\n"},
      {"generated",
       "answer = {\"user\":{\"note\":\"{answer_repeat}\",\"name\":\"李娜\",\"orgPath\":\"华东\"}}\n"
       "answer_repeat = 70000 p\n"},
      {"from a file", "answer_file = answer.json\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = EnrolmentWithoutAnswer();
    text.replace(text.find("[server]\n"), 9, "[server]\n" + c.server);
    ASSERT_TRUE(WriteWholeFile(folder + L"\\long.ini", text + "[expect]\nlog = 重新注册成功\n"));
    const HostRun run = RunHost("--json \"" + WideToUtf8(folder + L"\\long.ini") + "\"");
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    Json report = Parsed(run);
    EXPECT_EQ(AsString(report["server"]["answer"]), json) << "the report shows what the plug-in got";
    ASSERT_EQ(report["runs"].size(), 1u) << run.err;
    ASSERT_EQ(report["runs"][0]["reginfo"].size(), 1u) << run.out.substr(0, 2000);
    EXPECT_NE(AsString(report["runs"][0]["reginfo"][0]["text"]).find("value=\"李娜\""), std::string::npos);
  }
  // A file that is not there is the scenario's mistake, named by its line.
  ASSERT_TRUE(WriteWholeFile(folder + L"\\missing.ini", "[server]\nanswer_file = none.json\n"));
  const HostRun missing = RunHost("\"" + WideToUtf8(folder + L"\\missing.ini") + "\"");
  EXPECT_EQ(missing.exitCode, 2u);
  EXPECT_NE(missing.err.find("missing.ini:2: [server] answer_file: cannot read "), std::string::npos)
      << missing.err;
  EXPECT_NE(missing.err.find("none.json"), std::string::npos) << missing.err;
  RemoveLayout(folder);
}

// SendReRegInfo answering after the quiet time a run without delays would have: orvel-host waits for it,
// and the run ends with the notification that follows the document, not as a quiet log.
TEST(OrvelHostRuns, ALateAcceptIsWaitedForAndTheRunEndsNotified) {
  const std::wstring folder = TempFolder(L"orvel-host-late-accept");
  ASSERT_TRUE(MakeFolders(folder));
  std::string text =
      ReadWholeFile(Utf8ToWideReplacing(Env("ORVEL_EXAMPLES") + "\\employee-number.ini")).value_or("");
  text = text.substr(0, text.find("[expect]"));
  ASSERT_NE(text.find("[server]\n"), std::string::npos);
  text.replace(text.find("[server]\n"), 9, "[server]\naccept_delay_ms = 2500\n");
  ASSERT_TRUE(WriteWholeFile(folder + L"\\late.ini", text + "[expect]\nnotifications = 1\n"));
  const std::string scenario = "\"" + WideToUtf8(folder + L"\\late.ini") + "\"";
  const HostRun run = RunHost("--json " + scenario);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  Json report = Parsed(run);
  ASSERT_EQ(report["runs"].size(), 1u) << run.err;
  EXPECT_EQ(AsString(report["runs"][0]["end"]), "notified");
  EXPECT_EQ(report["runs"][0]["notifications"].size(), 1u);
  const HostRun shown = RunHost(scenario);
  EXPECT_EQ(shown.exitCode, 0u) << shown.out << shown.err;
  EXPECT_EQ(shown.out.find("the log went quiet"), std::string::npos) << shown.out;
  RemoveLayout(folder);
}

// An integrator's library for the test: the file of tests/win32/integrator_libraries.cpp's build.
std::wstring IntegratorLibrary(const char* variant) {
  return Utf8ToWideReplacing(Env("ORVEL_INTEGRATOR") + "\\integrator-" + variant + ".dll");
}

// The integrator's own libraries, behind the recording proxy: every kind of expectation holds as with the
// double, from what the library really answered; the one written wrong fails.
TEST(OrvelHostOwnLibraries, EveryExpectationHoldsBehindTheProxy) {
  const std::wstring folder = TempFolder(L"orvel-host-own-libraries");
  ASSERT_TRUE(MakeFolders(folder + L"\\libraries"));
  for (const char* variant : {"regist", "user"})
    ASSERT_TRUE(CopyFileW(IntegratorLibrary(variant).c_str(),
                          (folder + L"\\libraries\\" + Utf8ToWideReplacing(variant) + L".dll").c_str(),
                          FALSE));
  const std::string answer =
      "{\"user\":{\"name\":\"王芳\",\"orgPath\":\"集成部/"
      "测试组\",\"tel\":\"0571-8800\",\"workId\":\"W7781\"}}";
  const std::string reginfo =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><RegInfo><Item title=\"组织机构\" key=\"orgInfo\" "
      "value=\"集成部/测试组\"/><Item title=\"姓名\" key=\"holderName\" value=\"王芳\"/><Item "
      "title=\"联系电话\" "
      "key=\"tel\" value=\"0571-8800\"/></RegInfo>";
  std::string text = EnrolmentWithoutAnswer();
  text = text.substr(0, text.find("[user]"));
  text = "[host]\nruns = 2\n" + text +
         "[user]\nlibrary_path = libraries\\user.dll\n"
         "[server]\nlibrary_path = libraries\\regist.dll\n"
         "[expect.1]\n"
         "requests = 1\n"
         "request = \"{\\\"step\\\":\\\"checkWorkId\\\",\\\"workId\\\":\\\"W7781\\\"}\\n\"\n"
         "answer = " +
         answer +
         "\n"
         "reginfo = " +
         reginfo +
         "\n"
         "notifications = 1\n"
         "record.usercode = W7781\n"
         "record.name = absent\n"
         "log = -获取员工编号-W7781\n"
         "log.2 = -重新注册成功\n"
         "log.none = 服务器请求失败\n"
         "[expect]\n"
         "requests = 0\n"
         "request = absent\n"
         "answer = absent\n"
         "reginfo = absent\n"
         "log = -获取员工编号和本地记录的一样\n"
         "record.usercode = X0000\n";  // wrong on purpose
  ASSERT_TRUE(WriteWholeFile(folder + L"\\own.ini", text));
  const HostRun run = RunHost("--json \"" + WideToUtf8(folder + L"\\own.ini") + "\"");
  EXPECT_EQ(run.exitCode, 1u) << run.err;
  Json report = Parsed(run);
  std::map<std::string, bool> held;
  std::vector<std::string> failed;
  for (Json& expectation : report["expectations"]) {
    if (!AsBool(expectation["held"]))
      failed.push_back(std::to_string(AsInt(expectation["run"])) + ":" + AsString(expectation["key"]) +
                       " actual " + AsString(expectation["actual"]));
  }
  EXPECT_EQ(report["expectations"].size(), 16u) << run.out.substr(0, 3000);
  EXPECT_EQ(failed, std::vector<std::string>{"2:record.usercode actual W7781"});
  EXPECT_EQ(AsString(report["server"]["library"]), "regist.dll");
  const HostRun stable = RunHost("--stable \"" + WideToUtf8(folder + L"\\own.ini") + "\"");
  EXPECT_NE(stable.out.find("\nlibraries:    regist.dll ([server] library_path, behind the recording proxy), "
                            "user.dll ([user] library_path)\n"),
            std::string::npos)
      << stable.out.substr(0, 400);
  EXPECT_NE(stable.out.find("the library's answer (status 0):\n  " + answer + "\n"), std::string::npos);
  ASSERT_EQ(report["runs"].size(), 2u);
  Json& first = report["runs"][0];
  EXPECT_EQ(AsInt(first["server"]["status"]), 0);
  EXPECT_EQ(AsString(first["server"]["answer"]), answer) << "what the library gave back";
  EXPECT_TRUE(AsBool(first["server"]["answered"]));
  EXPECT_TRUE(report["runs"][1]["server"]["status"].is_null()) << "no request in the second run";
  RemoveLayout(folder);
}

// A library that is no 32-bit DLL with the exports, or that crashes, fails the run (exit 3) naming the
// library and the cause; no expectation is reported as failed.
TEST(OrvelHostOwnLibraries, ALibraryThatCannotServeFailsTheRunWithTheCause) {
  const std::wstring folder = TempFolder(L"orvel-host-own-broken");
  ASSERT_TRUE(MakeFolders(folder));
  std::string x64 = ReadWholeFile(IntegratorLibrary("regist")).value_or("");
  ASSERT_GT(x64.size(), 0x40u);
  const uint32_t pe = static_cast<unsigned char>(x64[0x3C]) | static_cast<unsigned char>(x64[0x3D]) << 8;
  x64[pe + 4] = '\x64';
  x64[pe + 5] = '\x86';
  ASSERT_TRUE(WriteWholeFile(folder + L"\\x64.dll", x64));
  ASSERT_TRUE(WriteWholeFile(folder + L"\\text.dll", "a text file\r\n"));
  const struct {
    const char* what;
    std::string server;
    const char* error;
  } cases[] = {
      {"crashes", WideToUtf8(IntegratorLibrary("regist_crash")),
       "the registration library " /* its name as written */},
      {"no SendReRegInfo", WideToUtf8(IntegratorLibrary("regist_no_rereg")), "has no export SendReRegInfo"},
      {"64-bit", "x64.dll", "x64.dll is not a 32-bit x86 DLL but 64-bit x64"},
      {"no program", "text.dll", "text.dll is not a Windows program (no MZ header)"},
      {"missing", "none.dll", "none.dll does not exist"},
  };
  std::string text = EnrolmentWithoutAnswer();
  text =
      text.substr(0, text.find("[user]")) + "[user]\nemployee_number = E20417\n[server]\nlibrary_path = @\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string scenario = text;
    scenario.replace(scenario.find('@'), 1, c.server);
    ASSERT_TRUE(WriteWholeFile(folder + L"\\broken.ini", scenario + "[expect]\nrequests = 1\n"));
    const HostRun run = RunHost("--json \"" + WideToUtf8(folder + L"\\broken.ini") + "\"");
    EXPECT_EQ(run.exitCode, 3u) << run.err;
    Json report = Parsed(run);
    const std::string error = AsString(report["error"]);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(AsInt(report["summary"]["expectations_failed"]), 0) << "never an expectation that failed";
    if (std::string(c.what) == "crashes") {
      EXPECT_NE(error.find("([server] library_path) crashed (exception 0xC0000005) in SendRequest"),
                std::string::npos)
          << error;
      EXPECT_EQ(AsInt(report["unfinished"]["run"]), 1);
    } else {
      EXPECT_NE(error.find("broken.ini:"), std::string::npos) << "names the line: " << error;
      EXPECT_NE(error.find(": [server] library_path: the library "), std::string::npos) << error;
    }
  }
  RemoveLayout(folder);
}

TEST(OrvelHostOwnLibraries, TheImageCheckReadsMachineKindAndExports) {
  const std::optional<std::string> regist = ReadWholeFile(IntegratorLibrary("regist"));
  ASSERT_TRUE(regist);
  std::string error;
  const std::optional<PeImage> image = ReadPeImage(*regist, error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->machine, 0x14Cu);
  EXPECT_TRUE(image->dll);
  EXPECT_EQ(image->exports, (std::vector<std::string>{"CreateRegistInterface", "SendReRegInfo"}));
  const std::optional<std::string> host = ReadWholeFile(Utf8ToWideReplacing(Env("ORVEL_HOST")));
  ASSERT_TRUE(host);
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> exports;
    const char* mismatch;  // "" for none; null: some, whatever it says
  } cases[] = {
      {"all there", *regist, {"CreateRegistInterface", "SendReRegInfo"}, ""},
      {"one missing", *regist, {"nax_get_current_user2"}, "has no export nax_get_current_user2"},
      {"a program", *host, {}, "is a program, not a DLL"},
      {"empty", "", {}, "no MZ header"},
      {"MZ and no more", "MZ" + std::string(0x3E, '\0'), {}, "no PE header"},
      {"cut inside the headers", regist->substr(0, 0x90), {"SendReRegInfo"}, nullptr},
  };
  for (const auto& c : cases) {
    const std::string mismatch = LibraryMismatch(c.bytes, c.exports);
    if (c.mismatch == nullptr)
      EXPECT_FALSE(mismatch.empty()) << c.what;
    else if (*c.mismatch == '\0')
      EXPECT_EQ(mismatch, "") << c.what;
    else
      EXPECT_NE(mismatch.find(c.mismatch), std::string::npos) << c.what << ": " << mismatch;
  }
}

TEST(OrvelHostRuns, TheCodePageIsTheOptionsNotTheCallers) {
  // The employee-number example without its expectations, for an employee number in Chinese.
  const std::wstring scenario = TempFolder(L"orvel-host-code-page.ini");
  std::string text =
      ReadWholeFile(Utf8ToWideReplacing(Env("ORVEL_EXAMPLES") + "\\employee-number.ini")).value_or("");
  // The expectations are written for the original number and would fail with the new one, so the
  // text is cut where they begin.
  text = text.substr(0, text.find("[expect]"));
  const std::string number = "employee_number = E20417";
  // replace throws when its position is npos, so the test stops here with a plain failure if the
  // example has changed.
  ASSERT_NE(text.find(number), std::string::npos);
  text.replace(text.find(number), number.size(), "employee_number = 工号七");
  ASSERT_TRUE(WriteWholeFile(scenario, text));
  for (const unsigned int codePage : {936u, 1252u}) {
    const HostRun run =
        RunHost("--json --codepage " + std::to_string(codePage) + " \"" + WideToUtf8(scenario) + "\"");
    // Without expectations a completed run gives 0, also under 1252, which cannot carry the
    // Chinese number.
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    Json report = Parsed(run);
    EXPECT_EQ(AsUInt(report["systemCodePage"]), codePage);
    // Only 936 can write these characters, so only there does the number come back as it was
    // entered. Under 1252 the code page in the report is checked and the request is not.
    if (codePage == 936) {
      EXPECT_EQ(AsString(report["runs"][0]["request"][0]["text"]),
                "{\"step\":\"checkWorkId\",\"workId\":\"工号七\"}\n");
    }
  }
  DeleteFileW(scenario.c_str());
}

// The README's scenario table: for each base section ("host" for the row of `[host]`), the backticked
// names of its keys cell that stand outside parentheses, which hold the values and explanations.
std::map<std::string, std::set<std::string>> ReadmeScenarioKeys(const std::string& readme) {
  std::map<std::string, std::set<std::string>> keys;
  std::istringstream lines(readme);
  bool inTable = false;
  for (std::string line; std::getline(lines, line);) {
    // The table is found by the start of its header row, so a change to that row in the README
    // makes the function return an empty map.
    if (line.rfind("| section | keys |", 0) == 0) {
      inTable = true;
      continue;
    }
    // Skips what stands before the table and the row of dashes below the header.
    if (!inTable || line.rfind("|---", 0) == 0)
      continue;
    // The first line that is not a table row ends the table, so later tables of the README are not
    // read.
    if (line.empty() || line[0] != '|')
      break;
    const size_t sectionEnd = line.find('|', 1);
    const size_t keysEnd = line.find('|', sectionEnd + 1);
    const std::string sectionCell = line.substr(1, sectionEnd - 1);
    // For the cell " `[host]` " open is 1 and the closing "]`" stands at 7, so four characters
    // from index 3 are taken: host.
    const size_t open = sectionCell.find("`[");
    const std::string section = sectionCell.substr(open + 2, sectionCell.find("]`", open) - open - 2);
    if (section.find(".N") != std::string::npos)
      continue;  // the run sections take their base sections' keys
    // Walks the keys cell one character at a time, counting the open parentheses. From "`library`
    // (`present`, `missing`), `status`" it takes library and status: the other two are closed at
    // depth 1.
    int depth = 0;
    std::string token;
    bool inQuote = false;
    for (size_t i = sectionEnd + 1; i < keysEnd; ++i) {
      const char c = line[i];
      if (c == '`') {
        // At a closing backtick token holds the name just read. It is cleared at the opening one
        // too, so text between two names cannot get into it.
        if (inQuote && depth == 0)
          keys[section].insert(token);
        inQuote = !inQuote;
        token.clear();
      } else if (inQuote) {
        // Inside backticks each character is part of the name, so a parenthesis there does not
        // change the depth.
        token += c;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        --depth;
      }
    }
  }
  return keys;
}

TEST(OrvelHostScenarioKeys, TheReadmeTableListsTheKeysEverySectionTakes) {
  const std::optional<std::string> readme = ReadWholeFile(Utf8ToWideReplacing(Env("ORVEL_README")));
  ASSERT_TRUE(readme) << "ORVEL_README names no readable file: " << Env("ORVEL_README");
  const std::map<std::string, std::set<std::string>> documented = ReadmeScenarioKeys(*readme);
  std::map<std::string, std::set<std::string>> known;
  for (const ScenarioKey& row : ScenarioKeys())
    known[std::string(row.section)].insert(std::string(row.name));
  // The reader's list of sections and its list of keys must agree, which also means that no
  // section is without a key.
  ASSERT_EQ(known.size(), ScenarioSections().size());
  for (const auto& [section, names] : known) {
    const auto row = documented.find(section);
    // Stops before row is used, since it would point past the end.
    ASSERT_NE(row, documented.end()) << "the README's scenario table has no row for [" << section << "]";
    EXPECT_EQ(row->second, names) << "[" << section << "]: the README's keys differ from those read";
  }
  // The loop above finds what the README lacks; this one finds sections it describes although the
  // reader does not know them.
  for (const auto& [section, names] : documented)
    EXPECT_TRUE(known.count(section)) << "the README documents [" << section << "], which is not read";
}

// What a scenario's key makes the double read: the parser's field reaches the double's script.
TEST(OrvelHostScenarioKeys, EachScriptedKeyReachesItsDouble) {
  struct Case {
    const char* text;
    bool server;           // the registration library's script, else the user-lookup library's
    const wchar_t* key;    // in the double's script
    const wchar_t* value;  // null: the script has no such entry
  };
  // A value that plain text might not carry unchanged is written in hexadecimal under the name
  // with _hex: " {}" with its leading blank becomes 207B7D, and "E1" with a line feed becomes
  // 45310A. A missing answer is stated by answer_null = 1, while a missing number is simply left
  // out. In the last row [server.2] leaves the base scenario at status 0.
  const Case cases[] = {
      {"[server]\nstatus = 503\n", true, L"status", L"503"},
      {"[server]\naccept = 0\n", true, L"accept", L"0"},
      {"[server]\ndelay_ms = 250\n", true, L"delay_ms", L"250"},
      {"[server]\ninterface = null\n", true, L"create_null", L"1"},
      {"[server]\ninterface = object\n", true, L"create_null", nullptr},
      {"[server]\nanswer = {}\n", true, L"answer", L"{}"},
      {"[server]\nanswer = {}\n", true, L"answer_null", nullptr},
      {"[server]\n", true, L"answer_null", L"1"},
      {"[server]\nanswer = \" {}\"\n", true, L"answer_hex", L"207B7D"},
      {"[server]\nanswer = \"\\xD5\\xC5\"\n", true, L"answer_hex", L"D5C5"},
      {"[user]\nemployee_number = E20417\n", false, L"number", L"E20417"},
      {"[user]\nemployee_number = \"E1\\n\"\n", false, L"number_hex", L"45310A"},
      {"[user]\n", false, L"number", nullptr},
      {"[user]\nresult = -3\n", false, L"result", L"-3"},
      {"[user]\ndelay_ms = 40\n", false, L"delay_ms", L"40"},
      {"[host]\nruns = 2\n[server.2]\nstatus = 7\n", true, L"status", L"0"},
  };
  for (const Case& c : cases) {
    FileError error;
    const std::optional<Scenario> scenario = ParseScenario(c.text, "keys.ini", error);
    ASSERT_TRUE(scenario) << error.Describe();
    // Two libraries have a script each; names such as delay_ms occur in both, so the case must say
    // which one it means.
    const ScriptEntries script = c.server ? RegistrationScript(*scenario) : UserLookupScript(*scenario);
    const auto entry =
        std::find_if(script.begin(), script.end(), [&](const auto& e) { return e.first == c.key; });
    // A null value means that the entry must be absent. The two cases are kept apart because an
    // iterator at the end must not be read.
    if (c.value == nullptr) {
      EXPECT_EQ(entry, script.end()) << c.text;
    } else {
      ASSERT_NE(entry, script.end()) << c.text;
      EXPECT_EQ(entry->second, c.value) << c.text;
    }
  }
  // A run's own section reaches the double in that run.
  FileError error;
  const std::optional<Scenario> twoRuns =
      ParseScenario("[host]\nruns = 2\n[server.2]\nstatus = 7\n[user.2]\nresult = 9\n", "keys.ini", error);
  ASSERT_TRUE(twoRuns) << error.Describe();
  // The overrides are laid in by ForRun, and the script is then built from its copy; the base
  // scenario on its own would still give status 0.
  const ScriptEntries second = RegistrationScript(twoRuns->ForRun(2));
  EXPECT_NE(
      std::find(second.begin(), second.end(), std::make_pair(std::wstring(L"status"), std::wstring(L"7"))),
      second.end());
  const ScriptEntries user = UserLookupScript(twoRuns->ForRun(2));
  EXPECT_NE(std::find(user.begin(), user.end(), std::make_pair(std::wstring(L"result"), std::wstring(L"9"))),
            user.end());
}

}  // namespace
}  // namespace orvel::sim
