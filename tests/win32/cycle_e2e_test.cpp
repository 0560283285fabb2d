// The whole re-registration on the real orvel.dll, loaded from an agent layout with the agent libraries'
// doubles, driven as the agent drives it: bus function, execute, notification, close, release, unload.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "tests/native/support/catalogue_text.h"
#include "tests/win32/agent_layout.h"
#include "tools/host_support/bus_call.h"
#include "tools/host_support/host_view.h"
#include "tools/host_support/loaded_plugin.h"
#include "tools/host_support/scripted_message.h"
#include "tools/host_support/whole_file.h"

namespace orvel {
namespace {

using testing::Lead;
namespace catalogue = log_lines;

using namespace hostview;
using Clock = std::chrono::steady_clock;
using sim::MessageBuilder;
using sim::ReadWholeFile;
using sim::ScriptedMessage;

struct HostLine {
  std::string file;
  std::u16string text;
};

// The bytes in memory order, least significant first on Windows: 1 becomes 01 00 00 00. This is
// how the doubles' recorded integers are compared.
std::string Bytes32(int32_t value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// The agent's bus function: keeps the lines, signals the notification.
std::mutex busMutex;
// Guarded by `busMutex`, because the plugin's worker adds lines while the test thread reads them.
std::vector<HostLine> lines;
std::atomic<int> busCalls{0};
std::atomic<int> notifications{0};
// A manual-reset event: it stays set after a wait, so it has to be reset before each run that
// waits for it.
HANDLE notified = nullptr;

int Receive(const sim::BusCall& call) {
  // Counts calls of every kind, also queries, so that any sign of life after the close is noticed.
  ++busCalls;
  if (call.code == sim::kBusWriteLog) {
    std::lock_guard<std::mutex> lock(busMutex);
    lines.push_back({call.file, call.text});
  } else if (call.code == sim::kBusNotify) {
    const int32_t* v = call.values;
    // Counts every notification, while the event is set just for the exact values expected; one
    // with other values lets the wait run out.
    ++notifications;
    if (v[0] == 768 && v[1] == 4 && v[2] == 0 && v[3] == 0)
      SetEvent(notified);
  }
  // Answers 1 to the question whether logging is on, so that the plugin goes on to send its lines.
  return call.code == sim::kBusIsLogEnabled ? 1 : 0;
}

// The lines of the re-registration files, in order.
std::vector<std::u16string> CycleLines() {
  std::lock_guard<std::mutex> lock(busMutex);
  std::vector<std::u16string> out;
  for (const HostLine& line : lines) {
    // A search backwards that may start only at position 0 is a test for the prefix.
    if (line.file.rfind(".\\reregist\\", 0) == 0)
      out.push_back(line.text);
  }
  return out;
}

// The defaults ask for name and telephone alone, so `{u"0"}` sets nothing but the mode: "0" works
// with the employee number, "1" with the domain account.
struct Policy {
  std::u16string registType;
  std::u16string org = u"0", name = u"1", workId = u"0", tel = u"1", mail = u"0";
};

// The checksum "C1" given here is the one the tests later expect under `crc` in the record.
MessageBuilder Execute(const Policy& policy) {
  return MessageBuilder::Execute()
      .FunctionId(1)
      .Attribute(u"plcId", u"P-1")
      .Attribute(u"plcCRC", u"C1")
      .Attribute(u"state", u"enabled")
      .Parameter(u"cycleTime", u"60")
      .Parameter(u"forcetime", u"2")
      .Parameter(u"registtype", policy.registType)
      .Parameter(u"org", policy.org)
      .Parameter(u"name", policy.name)
      .Parameter(u"workid", policy.workId)
      .Parameter(u"tel", policy.tel)
      .Parameter(u"mail", policy.mail);
}

// The message lives only for the duration of the call, so the plugin has to take what it needs
// before it returns.
int32_t Send(void* object, const MessageBuilder& builder) {
  ScriptedMessage message(builder.Script());
  return Call<int32_t>(object, kHandleMessage, static_cast<void*>(message.AsHostMessage()));
}

// The agent's side of one policy object's life: load, hand over the bus, execute, wait for the
// notification, close, release, unload.
struct HostRun {
  bool notifiedInTime = false;
  double closeMs = 0;
  int busCallsAfterClose = 0;
};

// Loads the plugin afresh for each run and plays the host's part in `Run`. The tests then compare
// three traces: the lines on the bus, the files the registration double wrote, and the record. Bus
// state is global because the bus function is a plain function without a context.
class CycleEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    GetDesktopWindow();  // keeps Wine's explorer.exe, the console user's shell, alive
    notified = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Laid out once: the user-lookup library stays loaded for the life of the process.
    layout_ = new testing::AgentLayout(testing::SourcesFromEnvironment());
  }
  static void TearDownTestSuite() { delete layout_; }
  void SetUp() override {
    ASSERT_TRUE(layout_->Ready()) << "ORVEL_DLL, KELM_DOUBLE and NAX_DOUBLE name the libraries";
    // Reset before scripting, because it removes the scripts along with the record and the
    // received files.
    layout_->Reset();
    layout_->ScriptUserLookup(L"number", L"E1001");
    std::lock_guard<std::mutex> lock(busMutex);
    lines.clear();
    notifications = 0;
    ResetEvent(notified);
  }

  // A run that ends without notifying the host: the host closes once the cycle has logged `lastLine`.
  HostRun RunUntil(const Policy& policy, const std::u16string& lastLine) {
    {
      // Without clearing, the last line of an earlier run could end the wait before the new cycle
      // has begun. The block releases the mutex before `Run`, since `Receive` takes the same one
      // and would otherwise block.
      std::lock_guard<std::mutex> lock(busMutex);
      lines.clear();
    }
    notifications = 0;
    return Run(policy, false, lastLine);
  }

  // With `closeWhenAsked` the host closes as soon as the registration double has a request, instead of
  // waiting for the notification.
  HostRun Run(const Policy& policy, bool closeWhenAsked = false, const std::u16string& lastLine = u"") {
    HostRun run;
    sim::LoadedPlugin plugin(layout_->PluginPath(), &sim::BusFunctionOf<Receive>);
    EXPECT_TRUE(plugin.Ready()) << plugin.Problem();
    if (!plugin.Ready())
      return run;
    void* object = plugin.Create(0x201C5);
    Send(object, MessageBuilder::Open());
    Send(object, Execute(policy));
    if (closeWhenAsked) {
      // Waits up to 200 times 50 ms, or 10 s, until the double has the request, so that the close
      // falls into the blocked call.
      for (int i = 0; i < 200 && layout_->CountReceivedByRegistration(L"request") == 0; ++i)
        Sleep(50);
    } else if (!lastLine.empty()) {
      // Waits up to 20 s for the line to be the latest one; a cycle that goes on logging past it
      // between two looks would miss the match.
      for (int i = 0; i < 400 && (CycleLines().empty() || CycleLines().back() != lastLine); ++i)
        Sleep(50);
      Sleep(200);  // anything the cycle wrongly does after that line shows up in the checks
    } else {
      run.notifiedInTime = WaitForSingleObject(notified, 20000) == WAIT_OBJECT_0;
    }
    const auto start = Clock::now();
    Send(object, MessageBuilder::Close());
    run.closeMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Taken once the close has returned, before release and unload, so that bus calls during those
    // steps count as too late.
    const int callsAtClose = busCalls;
    Call<int32_t>(object, kRelease);
    // The plugin is unloaded while an abandoned worker may still be inside the registration
    // library; the wait that follows lets that call return afterwards.
    plugin.Unload();
    if (closeWhenAsked) {
      // Up to 15 s, longer than the 10 s the double is told to block. The half second after it
      // gives the worker time to show any wrong further step.
      for (int i = 0; i < 300 && layout_->CountReceivedByRegistration(L"returned") == 0; ++i)
        Sleep(50);
      Sleep(500);
    }
    run.busCallsAfterClose = busCalls - callsAtClose;
    return run;
  }

  static testing::AgentLayout* layout_;
};
testing::AgentLayout* CycleEndToEnd::layout_ = nullptr;

std::string Document(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><RegInfo>" + items + "</RegInfo>";
}
const std::string kNameTitle = "\xE5\xA7\x93\xE5\x90\x8D";                         // 姓名
const std::string kTelTitle = "\xE8\x81\x94\xE7\xB3\xBB\xE7\x94\xB5\xE8\xAF\x9D";  // 联系电话

TEST_F(CycleEndToEnd, EmployeeNumberModeFromExecuteToNotification) {
  layout_->ScriptRegistration(
      L"answer_hex", L"7B2275736572223A7B226E616D65223A22E5BCA0E4B889222C2274656C223A22303231227D7D");
  const HostRun run = Run({u"0"});
  ASSERT_TRUE(run.notifiedInTime);

  EXPECT_EQ(layout_->ReceivedByRegistration(L"request", 1),
            std::optional<std::string>("{\"step\":\"checkWorkId\",\"workId\":\"E1001\"}\n"));
  EXPECT_EQ(layout_->ReceivedByRegistration(L"code", 1), std::optional<std::string>("00FFEE00"));
  EXPECT_EQ(layout_->ReceivedByRegistration(L"subcode", 1), std::optional<std::string>("1"));
  EXPECT_EQ(layout_->ReceivedByRegistration(L"create", 1), Bytes32(1));
  const std::string document =
      Document("<Item title=\"" + kNameTitle +
               "\" key=\"holderName\" value=\"\xE5\xBC\xA0\xE4\xB8\x89\"/><Item title=\"" + kTelTitle +
               "\" key=\"tel\" value=\"021\"/>");
  EXPECT_EQ(layout_->ReceivedByRegistration(L"reginfo", 1), document);
  EXPECT_EQ(layout_->ReceivedByRegistration(L"reginfo_zero", 1), std::string(1, '\0'));

  // The scripted bytes as the log must show them: the UTF-8 answer converted to text with both
  // Chinese characters intact.
  const std::u16string answer = u"{\"user\":{\"name\":\"张三\",\"tel\":\"021\"}}";
  // The full sequence includes the two lines of the first user lookup. They appear once in a
  // process, so this test must be the first to reach that lookup.
  const std::vector<std::u16string> expected = {
      catalogue::kEmployeeNumberMode.format(),
      catalogue::kFirstPolicy.format(),
      catalogue::kLoadingUserLibrary.format(),
      catalogue::kResolvingUserExport.format(),
      Lead(catalogue::kEmployeeNumber) + u"E1001",
      catalogue::kEmployeeNumberChanged.format(),
      catalogue::kRegistLibraryLoaded.format(),
      Lead(catalogue::kServerAnswer) + answer,
      Lead(catalogue::kRegInfoSent) +
          u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?><RegInfo><Item "
          u"title=\"姓名\" key=\"holderName\" value=\"张三\"/><Item title=\"联系电话\" key=\"tel\" "
          u"value=\"021\"/></RegInfo>",
      catalogue::kRegistered.format(),
      catalogue::kFrameworkNotified.format()};
  EXPECT_EQ(CycleLines(), expected);
  EXPECT_EQ(layout_->RecordValue(L"crc"), L"C1");
  EXPECT_EQ(layout_->RecordValue(L"usercode"), L"E1001");
  EXPECT_EQ(layout_->RecordValue(L"time").size(), 19u);
}

TEST_F(CycleEndToEnd, DomainAccountModeRegistersTheConsoleUser) {
  wchar_t user[256] = {};
  DWORD size = 256;
  ASSERT_TRUE(GetUserNameW(user, &size));
  const std::string userUtf8(user, user + wcslen(user));  // Wine's user names are ASCII here
  // Two users in the answer, the second without a telephone number. The document below takes the
  // last one, "B", and leaves `tel` empty instead of borrowing "1" from "A".
  layout_->ScriptRegistration(L"answer", L"{\"user\":[{\"name\":\"A\",\"tel\":\"1\"},{\"name\":\"B\"}]}");
  const HostRun run = Run({u"1"});
  ASSERT_TRUE(run.notifiedInTime);

  // The account takes the place of the number under its own name, while the step stays the same.
  // "adAccount" comes first by byte order.
  EXPECT_EQ(layout_->ReceivedByRegistration(L"request", 1),
            std::optional<std::string>("{\"adAccount\":\"" + userUtf8 + "\",\"step\":\"checkWorkId\"}\n"));
  EXPECT_EQ(layout_->ReceivedByRegistration(L"reginfo", 1),
            Document("<Item title=\"" + kNameTitle + "\" key=\"holderName\" value=\"B\"/><Item title=\"" +
                     kTelTitle + "\" key=\"tel\" value=\"\"/>"));
  const std::vector<std::u16string> lines = CycleLines();
  // Stops here if the cycle ended early, since the lines at positions 0 and 2 are read next.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], catalogue::kDomainAccountMode.format());
  EXPECT_EQ(lines[2], Lead(catalogue::kDomainAccount) + std::u16string(user, user + wcslen(user)));
  EXPECT_EQ(lines.back(), catalogue::kFrameworkNotified.format());
  EXPECT_EQ(layout_->RecordValue(L"name"), user);
}

TEST_F(CycleEndToEnd, DocumentsAreByteExact) {
  struct Case {
    const char* what;
    Policy policy;
    std::wstring answerHex;
    std::string document;
  };
  // The fields are mode, org, name, workId, tel and mail, in that order; a "1" asks for the item.
  // The first case has a telephone number in its answer but must still give an empty document.
  Policy none{u"0", u"0", u"0", u"0", u"0", u"0"};
  Policy telOnly{u"0", u"0", u"0", u"0", u"1", u"0"};
  Policy nameOnly{u"0", u"0", u"1", u"0", u"0", u"0"};
  const Case cases[] = {
      // {"user":{"tel":"5"}}
      {"empty", none, L"7B2275736572223A7B2274656C223A2235227D7D", Document("")},
      {"telephone only", telOnly, L"7B2275736572223A7B2274656C223A2235227D7D",
       Document("<Item title=\"" + kTelTitle + "\" key=\"tel\" value=\"5\"/>")},
      // {"user":{"name":"A\"&B"}}
      {"quote and ampersand", nameOnly, L"7B2275736572223A7B226E616D65223A22415C22264222207D7D",
       Document("<Item title=\"" + kNameTitle + "\" key=\"holderName\" value=\"A&quot;&amp;B\"/>")},
      // {"user":{"name":"😀"}} as UTF-8
      {"outside GBK", nameOnly, L"7B2275736572223A7B226E616D65223A22F09F9880227D7D",
       Document("<Item title=\"" + kNameTitle + "\" key=\"holderName\" value=\"\xF0\x9F\x98\x80\"/>")},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole test, so each case clears the files itself; otherwise the
    // document of the first case would still be number 1.
    layout_->Reset();
    layout_->ScriptUserLookup(L"number", L"E1001");
    layout_->ScriptRegistration(L"answer_hex", c.answerHex);
    // The event is still set from the case before, and without this the next wait would return at
    // once.
    ResetEvent(notified);
    ASSERT_TRUE(Run(c.policy).notifiedInTime) << c.what;
    EXPECT_EQ(layout_->ReceivedByRegistration(L"reginfo", 1), c.document) << c.what;
    // The length counts bytes, not characters: the emoji in the last case adds four.
    EXPECT_EQ(layout_->ReceivedByRegistration(L"reginfo_length", 1),
              Bytes32(static_cast<int32_t>(c.document.size())))
        << c.what;
  }
  // 39 bytes of XML declaration, 9 for the opening tag and 10 for the closing one.
  EXPECT_EQ(Document("").size(), 58u);
}

// Without the lines of the first user lookup in the process, which only one test of the suite sees.
std::vector<std::u16string> LinesAfterTheLookup() {
  std::vector<std::u16string> out;
  for (const std::u16string& line : CycleLines()) {
    // Drops the two lines wherever they occur, so the tests below hold both alone and after
    // others.
    if (line != catalogue::kLoadingUserLibrary.format() && line != catalogue::kResolvingUserExport.format())
      out.push_back(line);
  }
  return out;
}

TEST_F(CycleEndToEnd, ANumberWithBlanksAroundRegistersOnceAndIsThenUnchanged) {
  layout_->ScriptUserLookup(L"number_hex", L"2045323034313720");  // " E20417 "
  layout_->ScriptRegistration(L"answer", L"{\"user\":{\"name\":\"Li\"}}");
  ASSERT_TRUE(Run({u"0"}).notifiedInTime);
  EXPECT_EQ(LinesAfterTheLookup().back(), catalogue::kFrameworkNotified.format());
  // The blanks belong to the number and survive the round trip through the record.
  EXPECT_EQ(layout_->RecordValue(L"usercode"), L" E20417 ");
  // In the file the value stands in quotes, because the profile functions strip blanks around a
  // bare value. They remove the quotes again on reading.
  EXPECT_NE(ReadWholeFile(layout_->RecordPath()).value_or("").find("usercode=\" E20417 \"\r\n"),
            std::string::npos);

  const std::u16string unchanged = catalogue::kEmployeeNumberUnchanged.format();
  // An unchanged number ends the cycle without a notification, so the run is ended by its last log
  // line. Nothing is reset in between, and the record of the first run is what the second compares
  // with.
  RunUntil({u"0"}, unchanged);
  EXPECT_EQ(LinesAfterTheLookup(),
            (std::vector<std::u16string>{catalogue::kEmployeeNumberMode.format(),
                                         Lead(catalogue::kEmployeeNumber) + u" E20417 ", unchanged}));
  EXPECT_EQ(notifications, 0);
  EXPECT_EQ(layout_->CountReceivedByRegistration(L"request"), 1) << "one request in two runs";
}

TEST_F(CycleEndToEnd, ANumberWithALineBreakLeavesTheRecordAsItWas) {
  // "E1\r\ntime=2099-01-01 00:00:00\r\n[X]\r\ny=1"
  layout_->ScriptUserLookup(L"number_hex",
                            L"45310D0A74696D653D323039392D30312D30312030303A30303A30300D0A5B585D0D0A793D31");
  // The stored holder differs from the scripted number, so a number that was accepted would lead
  // to a request and a new record.
  layout_->SetRecordValue(L"crc", L"C1");
  layout_->SetRecordValue(L"usercode", L"E0999");
  layout_->SetRecordValue(L"time", L"2024-03-07 09:05:41");
  const std::optional<std::string> before = ReadWholeFile(layout_->RecordPath());
  // Checks the starting bytes themselves, so that the comparison at the end does not pass on an
  // absent or incomplete file.
  ASSERT_EQ(before, std::optional<std::string>(
                        "[SYSTEM]\r\ncrc=C1\r\nusercode=E0999\r\ntime=2024-03-07 09:05:41\r\n"));

  const std::u16string unusable = catalogue::kEmployeeNumberInvalid.format();
  RunUntil({u"0"}, unusable);
  // The number is logged as received, line breaks included, before it is turned down.
  EXPECT_EQ(
      LinesAfterTheLookup(),
      (std::vector<std::u16string>{
          catalogue::kEmployeeNumberMode.format(),
          Lead(catalogue::kEmployeeNumber) + u"E1\r\ntime=2099-01-01 00:00:00\r\n[X]\r\ny=1", unusable}));
  EXPECT_EQ(notifications, 0);
  EXPECT_EQ(layout_->CountReceivedByRegistration(L"request"), 0);
  // Written as it came, the number would have added a second `time` line and a section [X] to the
  // file.
  EXPECT_EQ(ReadWholeFile(layout_->RecordPath()), before) << "one section with its own keys only";
}

TEST_F(CycleEndToEnd, CloseAbandonsARequestThatBlocks) {
  // The double blocks for 10 s, well beyond the time the close is willing to wait, so the close
  // must return while the request is still out.
  layout_->ScriptRegistration(L"delay_ms", L"10000");
  layout_->ScriptRegistration(L"answer", L"{}");
  const HostRun run = Run({u"0"}, true);
  EXPECT_LT(run.closeMs, 3500.0) << "close waits at most about 3000 ms";
  EXPECT_EQ(layout_->CountReceivedByRegistration(L"returned"), 1) << "the blocked call came back";
  EXPECT_EQ(run.busCallsAfterClose, 0) << "an abandoned worker stays silent";
  // Once given up on, the worker neither hands over a document nor records a holder, so a later
  // run starts from the beginning.
  EXPECT_EQ(layout_->CountReceivedByRegistration(L"reginfo"), 0);
  EXPECT_EQ(layout_->RecordValue(L"usercode"), L"");
}

}  // namespace
}  // namespace orvel
