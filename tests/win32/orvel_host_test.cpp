// orvel-host's own behaviour: the scenario reader names every mistake by file, line and key, and the
// bundled examples run against the real plug-in and report the expected log lines, documents and records
// (the troubleshooting scenarios of docs/operations.md among them, each showing its symptom).
#include <windows.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/unique_resource.h"
#include "tools/orvel_host/report.h"
#include "tools/orvel_host/scenario.h"
#include "tools/orvel_host/win_text.h"

namespace orvel::host {
namespace {

using platform::win32::UniqueHandle;

struct BadScenario {
  const char* text;
  int line;
  const char* key;  // "" when the mistake is not about a key
  const char* message;
};

TEST(OrvelHostScenario, MistakesNameFileLineAndKey) {
  const BadScenario cases[] = {
      {"[server]\nstatus = 0\nanswr = {}\n", 3, "answr", "unknown key"},
      {"[host]\nruns = 0\n", 2, "runs", "not a whole number from 1 to 20"},
      {"[host]\nruns = two\n", 2, "runs", "not a whole number"},
      {"; comment\n\n[user]\ndelay_ms = -5\n", 4, "delay_ms", "not a whole number from 0"},
      {"[policy]\nfunctionId = 40000\n", 2, "functionId", "to 32767"},
      {"[params]\ncycletime = 60\n", 2, "cycletime", "unknown key"},
      {"[params]\norg = 1\norg = 0\n", 3, "org", "appears twice (first on line 2)"},
      {"[server]\nlibrary = absent\n", 2, "library", "not one of present, missing, no_create, no_send"},
      {"[server]\nanswer = \"\\q\"\n", 2, "answer", "unknown escape"},
      {"[server]\r\nanswer = \"\\x4\"\r\n", 2, "answer", "two hexadecimal digits"},
      {"[record]\nholder = x\n", 2, "holder", "unknown key"},
      {"[agent]\n", 1, "", "unknown section"},
      {"[host]\n[host]\n", 2, "", "section appears twice"},
      {"runs = 2\n", 1, "runs", "before the first [section]"},
      {"[host]\nruns\n", 2, "", "expected 'key = value'"},
      {"[host\n", 1, "", "must end with ']'"},
  };
  for (const BadScenario& bad : cases) {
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
  EXPECT_EQ(scenario->record, (NamedTexts{{"time", "now"}}));

  const std::optional<Scenario> bare = ParseScenario("[policy]\nstate = enabled\n", "bare.ini", error);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->params) << "no [params]: no parameter node";
  EXPECT_FALSE(bare->server.answer) << "no answer key: no answer text at all";
}

TEST(OrvelHostOutput, BytesAreShownSafelyAndXmlIndented) {
  EXPECT_EQ(ShowBytes(std::string("{\"a\":\"\\\"}\n\x00\xE4", 12)), "{\"a\":\"\\\\\"}\\x0A\\x00\\xE4");
  EXPECT_EQ(IndentXml("<?xml v ?><R><I a=\"1\"/><I a=\"2\"/></R>"),
            "<?xml v ?>\n<R>\n  <I a=\"1\"/>\n  <I a=\"2\"/>\n</R>");
}

// orvel-host.exe on a scenario, as a script runs it.
struct HostRun {
  DWORD exitCode = 0;
  std::string out;
  std::string err;
};

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void Drain(HANDLE pipe, std::string* into) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
    into->append(buffer, got);
}

HostRun RunHost(const std::string& arguments) {
  HostRun run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  UniqueHandle outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(outRead.put(), outWrite.put(), &inherit, 0) ||
      !CreatePipe(errRead.put(), errWrite.put(), &inherit, 0)) {
    ADD_FAILURE() << "no pipes";
    return run;
  }
  SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outWrite.get();
  startup.hStdError = errWrite.get();
  std::wstring commandLine = Utf8ToWide("\"" + Env("ORVEL_HOST") + "\" " + arguments);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &started)) {
    ADD_FAILURE() << "cannot start " << Env("ORVEL_HOST") << ": " << GetLastError();
    return run;
  }
  UniqueHandle process(started.hProcess);
  UniqueHandle thread(started.hThread);
  outWrite.reset();
  errWrite.reset();
  std::string err;
  HANDLE errPipe = errRead.get();
  std::thread errReader([errPipe, &err] { Drain(errPipe, &err); });
  Drain(outRead.get(), &run.out);
  errReader.join();
  run.err = err;
  WaitForSingleObject(process.get(), INFINITE);
  GetExitCodeProcess(process.get(), &run.exitCode);
  return run;
}

std::string Example(const char* name) {
  return "\"" + Env("ORVEL_EXAMPLES") + "\\" + name + "\"";
}

Json::Value RunExample(const char* name) {
  const HostRun run = RunHost("--json " + Example(name));
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  Json::Value report;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(run.out.data(), run.out.data() + run.out.size(), &report, &errors))
      << errors << "\n"
      << run.out << run.err;
  return report;
}

std::vector<std::string> LogTexts(const Json::Value& run) {
  std::vector<std::string> texts;
  for (const Json::Value& line : run["log"])
    texts.push_back(line["text"].asString());
  return texts;
}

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

TEST(OrvelHostExamples, DomainAccountRegistersOnceThenFindsTheHolderUnchanged) {
  const Json::Value report = RunExample("domain-account.ini");
  ASSERT_EQ(report["runs"].size(), 2u);
  const Json::Value& first = report["runs"][0];
  const std::string user = ConsoleUser();
  const std::string answer = report["server"]["answer"].asString();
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
      Line("-发送Dovrin数据-") + first["reginfo"][0]["text"].asString(),
      Line("-重新注册成功"),
      Line("-通知框架成功"),
      Line(":close"),
  };
  EXPECT_EQ(LogTexts(first), expected);
  EXPECT_EQ(first["end"].asString(), "notified");
  EXPECT_EQ(first["log"][0]["level"].asUInt(), 0x10000u);
  EXPECT_EQ(first["log"][0]["file"].asString(), ".\\domainfun.cpp");
  EXPECT_EQ(first["log"][3]["level"].asUInt(), 0x10001u);
  EXPECT_EQ(first["notifications"].size(), 1u);
  EXPECT_EQ(first["request"][0]["bytes"].asString(),
            "{\"adAccount\":\"" + user + "\",\"step\":\"checkWorkId\"}\\x0A");
  EXPECT_EQ(first["reginfo"][0]["text"].asString(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><RegInfo>"
            "<Item title=\"组织机构\" key=\"orgInfo\" value=\"总部/研发中心/平台部\"/>"
            "<Item title=\"姓名\" key=\"holderName\" value=\"张伟\"/>"
            "<Item title=\"员工编号\" key=\"userCode\" value=\"E10086\"/>"
            "<Item title=\"联系电话\" key=\"tel\" value=\"010-62345678\"/>"
            "<Item title=\"邮箱\" key=\"email\" value=\"zhang.wei@example.com\"/></RegInfo>");
  EXPECT_EQ(first["record"]["crc"].asString(), "5F3A9C21");
  EXPECT_EQ(first["record"]["name"].asString(), user);
  EXPECT_EQ(first["record"]["time"].asString().size(), 19u);

  const Json::Value& second = report["runs"][1];
  EXPECT_EQ(LogTexts(second),
            (std::vector<std::string>{
                Line(":Open"), Line(":执行"), Line("-plcId-域信息重新注册-总部-funid-12l"), Line("-Quessa"),
                Line("-获取当前域用户名-" + user), Line("-获取员工name和本地记录的一样"), Line(":close")}));
  EXPECT_EQ(second["end"].asString(), "quiet");
  EXPECT_TRUE(second["request"].empty());
  EXPECT_TRUE(second["notifications"].empty());
  EXPECT_EQ(second["record"], first["record"]);
}

TEST(OrvelHostExamples, EmployeeNumberSendsTheSwitchedOnItems) {
  const Json::Value report = RunExample("employee-number.ini");
  ASSERT_EQ(report["runs"].size(), 1u);
  const Json::Value& run = report["runs"][0];
  const std::vector<std::string> texts = LogTexts(run);
  ASSERT_GE(texts.size(), 9u);
  EXPECT_EQ(
      std::vector<std::string>(texts.begin() + 3, texts.begin() + 9),
      (std::vector<std::string>{Line("-策略开启"), Line("-第一次下策略"), Line("-加载NAXGetUserDll.dll"),
                                Line("-获取nax_get_current_user2函数地址"), Line("-获取员工编号-E20417"),
                                Line("-获取员工编号和本地记录的不一样，更新到服务器")}));
  EXPECT_EQ(texts.back(), Line(":close"));
  EXPECT_EQ(run["request"][0]["bytes"].asString(), "{\"step\":\"checkWorkId\",\"workId\":\"E20417\"}\\x0A");
  EXPECT_EQ(run["reginfo"][0]["text"].asString(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><RegInfo>"
            "<Item title=\"组织机构\" key=\"orgInfo\" value=\"华东分公司/财务部\"/>"
            "<Item title=\"姓名\" key=\"holderName\" value=\"李娜\"/>"
            "<Item title=\"联系电话\" key=\"tel\" value=\"021-55501234\"/></RegInfo>");
  EXPECT_EQ(run["record"]["usercode"].asString(), "E20417");
  EXPECT_EQ(run["record"]["crc"].asString(), "77E0B4D2");
}

TEST(OrvelHostExamples, PolicyChangeClearsThePresetRecordAndRegistersAgain) {
  const Json::Value report = RunExample("policy-change.ini");
  ASSERT_EQ(report["runs"].size(), 2u);
  const std::vector<std::string> first = LogTexts(report["runs"][0]);
  const std::vector<std::string> second = LogTexts(report["runs"][1]);
  auto has = [](const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  EXPECT_TRUE(has(first, Line("-策略变化-重新上报")));
  EXPECT_TRUE(has(first, Line("-获取员工编号和本地记录的不一样，更新到服务器")));
  EXPECT_TRUE(has(first, Line("-重新注册成功")));
  EXPECT_EQ(report["runs"][0]["record"]["crc"].asString(), "9D8C7B6A");
  EXPECT_NE(report["runs"][0]["reginfo"][0]["text"].asString().find("华东分公司/审计部"), std::string::npos);
  EXPECT_FALSE(has(second, Line("-策略变化-重新上报")));
  EXPECT_TRUE(has(second, Line("-获取员工编号和本地记录的一样")));
  EXPECT_TRUE(report["runs"][1]["reginfo"].empty());
}

TEST(OrvelHostExamples, ServerOutageRegistersNothingAndAsksAgain) {
  const Json::Value report = RunExample("server-outage.ini");
  ASSERT_EQ(report["runs"].size(), 2u);
  for (Json::ArrayIndex i = 0; i < 2; ++i) {
    SCOPED_TRACE("run " + std::to_string(i + 1));
    const Json::Value& run = report["runs"][i];
    std::vector<std::string> expected = {Line(":Open"), Line(":执行"),
                                         Line("-plcId-员工编号注册-华东-funid-7l"), Line("-策略开启")};
    if (i == 0)
      expected.insert(expected.end(),
                      {Line("-加载NAXGetUserDll.dll"), Line("-获取nax_get_current_user2函数地址")});
    expected.insert(
        expected.end(),
        {Line("-获取员工编号-E20417"), Line("-获取员工编号和本地记录的不一样，更新到服务器"), Line("-ini 1"),
         Line("-服务器返回-"), Line("-服务器请求失败-"), Line("-通知框架成功"), Line(":close")});
    EXPECT_EQ(LogTexts(run), expected);
    EXPECT_EQ(run["request"].size(), 1u) << "each run asks the server";
    EXPECT_TRUE(run["reginfo"].empty()) << "nothing is handed over";
    EXPECT_EQ(run["notifications"].size(), 1u);
    EXPECT_EQ(run["record"]["usercode"].asString(), "E10001") << "the earlier holder stays recorded";
    EXPECT_EQ(run["record"]["crc"].asString(), "77E0B4D2");
  }
  EXPECT_EQ(report["runs"][1]["record"], report["runs"][0]["record"]);
}

// The troubleshooting scenarios of docs/operations.md: each reproduces the symptom the guide names it for.
struct SymptomRun {
  std::vector<std::string> lastLines;  // the plug-in's last lines before the close line, without the prefix
  bool handsOver;                      // a RegInfo document reached SendReRegInfo
  bool records;                        // the record holds an identity after the run
};

struct Symptom {
  const char* example;
  std::vector<SymptomRun> runs;
  uint32_t leastCloseMs = 0;    // close waited at least this long in every run but the last ...
  bool lastRunWaits = true;     // ... and in the last one too
  const char* reginfoHas = "";  // a text the first RegInfo document holds
};

bool HoldsIdentity(const Json::Value& record) {
  return !record["usercode"].asString().empty() || !record["name"].asString().empty();
}

TEST(OrvelHostTroubleshooting, EachScenarioShowsItsSymptom) {
  const SymptomRun registers{{"-重新注册成功", "-通知框架成功"}, true, true};
  const Symptom cases[] = {
      {"no-cycle-time.ini", {{{"-plcId-域信息重新注册-总部-funid-12l"}, false, false}}},
      {"policy-disabled.ini", {{{"-plcId-域信息重新注册-总部-funid-12l"}, false, false}}},
      {"registration-library-missing.ini",
       {{{"-服务器返回-", "-kelmRegist.dll 加载失败", "-通知框架成功"}, false, false}}},
      {"answer-not-json.ini",
       {{{"-服务器返回-<html><body>502 Bad Gateway</body></html>", "-服务器请求失败-服务器返回Json格式不正确",
          "-通知框架成功"},
         false,
         false}}},
      {"employee-number-empty.ini", {{{"-获取员工编号-", "-获取员工编号为空"}, false, false}}},
      {"employee-number-invalid.ini", {{{"-获取员工编号-E20417\r\n", "-获取员工编号无效"}, false, false}}},
      {"registration-refused.ini", {{{"-通知框架成功"}, true, false}, {{"-通知框架成功"}, true, false}}},
      {"forcetime-zero.ini",
       {registers,
        {{"-获取员工name和本地记录的一样"}, false, false},
        registers,
        {{"-获取员工name和本地记录的一样"}, false, false}}},
      {"empty-details.ini", {registers}, 0, true, "key=\"orgInfo\" value=\"\"/>"},
      {"same-checksum.ini", {{{"-获取员工编号和本地记录的一样"}, false, true}}},
      {"slow-server.ini", {{{"-ini 1"}, false, false}}, 2900},
      {"user-library-missing.ini",
       {{{"-第一次下策略", "-加载NAXGetUserDll.dll"}, false, false},
        {{"-策略开启", "-加载NAXGetUserDll.dll"}, false, false}}},
      {"user-export-missing.ini",
       {{{"-加载NAXGetUserDll.dll", "-获取nax_get_current_user2函数地址"}, false, false}}},
      {"abandoned-workers.ini",
       {{{"-ini 1"}, false, false},
        {{"-ini 1"}, false, false},
        {{"-ini 1"}, false, false},
        {{"-ini 1"}, false, false},
        {{"-plcId-员工编号注册-华东-funid-7l", "-仍未结束的被放弃工作线程已达上限，本次不启动工作线程"},
         false,
         false}},
       2900,
       false},
  };
  for (const Symptom& symptom : cases) {
    SCOPED_TRACE(symptom.example);
    const Json::Value report = RunExample(symptom.example);
    ASSERT_EQ(report["runs"].size(), symptom.runs.size());
    for (Json::ArrayIndex i = 0; i < symptom.runs.size(); ++i) {
      SCOPED_TRACE("run " + std::to_string(i + 1));
      const SymptomRun& expected = symptom.runs[i];
      const Json::Value& run = report["runs"][i];
      const std::vector<std::string> texts = LogTexts(run);
      ASSERT_GT(texts.size(), expected.lastLines.size());
      EXPECT_EQ(texts.back(), Line(":close"));
      std::vector<std::string> wanted;
      for (const std::string& rest : expected.lastLines)
        wanted.push_back(Line(rest));
      EXPECT_EQ(std::vector<std::string>(texts.end() - 1 - wanted.size(), texts.end() - 1), wanted);
      EXPECT_EQ(!run["reginfo"].empty(), expected.handsOver);
      EXPECT_EQ(HoldsIdentity(run["record"]), expected.records) << run["record"].toStyledString();
      if (i + 1 < symptom.runs.size() || symptom.lastRunWaits) {
        EXPECT_GE(run["closeMs"].asUInt(), symptom.leastCloseMs);
      }
    }
    if (*symptom.reginfoHas != '\0') {
      ASSERT_FALSE(report["runs"][0]["reginfo"].empty());
      EXPECT_NE(report["runs"][0]["reginfo"][0]["text"].asString().find(symptom.reginfoHas),
                std::string::npos)
          << report["runs"][0]["reginfo"][0]["text"].asString();
    }
  }
}

TEST(OrvelHostCommandLine, UnusableScenarioOrPluginGivesExitTwoAndSaysWhy) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring bad = std::wstring(temp) + L"orvel-host-test-bad.ini";
  ASSERT_TRUE(WriteWholeFile(bad, "[host]\nruns = 1\n\n[server]\nstauts = 0\n"));
  const HostRun unknownKey = RunHost("\"" + WideToUtf8(bad) + "\"");
  EXPECT_EQ(unknownKey.exitCode, 2u);
  EXPECT_NE(unknownKey.err.find("orvel-host-test-bad.ini:5: [server] stauts: unknown key"), std::string::npos)
      << unknownKey.err;
  EXPECT_TRUE(unknownKey.out.empty());

  ASSERT_TRUE(WriteWholeFile(bad, "[host]\nplugin = no-such-plugin.dll\n"));
  const HostRun noPlugin = RunHost("\"" + WideToUtf8(bad) + "\"");
  EXPECT_EQ(noPlugin.exitCode, 2u);
  EXPECT_NE(noPlugin.err.find("orvel-host-test-bad.ini:2: [host] plugin: the plug-in "), std::string::npos)
      << noPlugin.err;
  EXPECT_NE(noPlugin.err.find("no-such-plugin.dll does not exist"), std::string::npos) << noPlugin.err;
  DeleteFileW(bad.c_str());

  const HostRun noFile = RunHost(Example("no-such-scenario.ini"));
  EXPECT_EQ(noFile.exitCode, 2u);
  EXPECT_NE(noFile.err.find("cannot read the scenario file"), std::string::npos) << noFile.err;

  const HostRun badOption = RunHost("--jsn " + Example("domain-account.ini"));
  EXPECT_EQ(badOption.exitCode, 2u);
  EXPECT_NE(badOption.err.find("unknown option --jsn"), std::string::npos) << badOption.err;
}

}  // namespace
}  // namespace orvel::host
