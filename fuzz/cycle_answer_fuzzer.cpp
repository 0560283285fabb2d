// The server's answer, as arbitrary bytes, through a whole re-registration run: the registration client's
// acceptance check and parse, the cycle's detail readings in either mode, the RegInfo document and its
// hand-over. The registration library is a fake that answers with the input; its SendReRegInfo checks
// that the document it receives is well-formed XML with one item per switched-on detail. A failed request
// must hand nothing over and record nothing.
//
// Input: byte 0 chooses the mode (bit 0), the system code page (bit 1: 936, else 1252), whether the
// request fails (bit 2) and whether the document is accepted (bit 3); byte 1's low five bits switch the
// items on (organisation, name, user code, telephone, e-mail); the rest is the answer text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/xml_checker_cases.h"
#include "fuzz/xml_well_formed.h"
#include "reregist/cycle.h"
#include "tests/native/support/agent_paths.h"
#include "tests/native/support/capture_bus.h"
#include "tests/native/support/fake_platform.h"

namespace {

using namespace orvel;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "cycle_answer_fuzzer: %s\n", what);
    std::abort();
  }
}

// What the fake registration library answers and what it saw; one run at a time.
struct LibraryScript {
  std::string answer;
  int32_t status = 0;
  int32_t accepts = 1;
  int expectedItems = 0;
  int deliveries = 0;
};
LibraryScript script;

class FakeRegistInterface final : public reregist::RegistInterface {
 public:
  void ReservedSlot0() override {}
  void ReservedSlot1() override {}
  void ReservedSlot2() override {}
  int32_t SendRequest(const char*, const char*, char** answer, int32_t*, const char*) override {
    *answer = script.answer.data();
    return script.status;
  }
};
FakeRegistInterface registInterface;

reregist::RegistInterface* ORVEL_CDECL CreateRegistInterface(int32_t*) {
  return &registInterface;
}

size_t CountOf(const std::string& text, const char* what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

int32_t ORVEL_CDECL SendReRegInfo(const char* data, int32_t length) {
  ++script.deliveries;
  Require(length >= 0 && data[length] == '\0', "the document's count does not end at its zero byte");
  const std::string document(data, static_cast<size_t>(length));
  const std::string error = fuzzing::XmlWellFormednessError(document);
  if (!error.empty()) {
    std::fprintf(stderr, "RegInfo document not well-formed: %s\n%s\n", error.c_str(), document.c_str());
    std::abort();
  }
  Require(CountOf(document, "<Item ") == static_cast<size_t>(script.expectedItems),
          "the document's items do not match the switches");
  return script.accepts;
}

int ORVEL_CDECL GetCurrentUser(char* buffer) {
  std::strcpy(buffer, "E1001");
  return 0;
}

const char16_t* Switch(uint8_t bits, int item) {
  return (bits >> item) & 1 ? u"1" : u"0";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::VerifyXmlCheckerOrAbort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  const uint8_t flags = data[0];
  const uint8_t items = data[1] & 0x1F;
  const bool domainAccount = flags & 1;

  testing::FakePlatform platform;
  platform.SetSystemCodePage(flags & 2 ? 936 : 1252);
  platform.fixedNow = 1709800000;
  platform.libraries[testing::kAgentRegistLibraryPath].exports = {
      {"CreateRegistInterface", reinterpret_cast<void*>(&CreateRegistInterface)},
      {"SendReRegInfo", reinterpret_cast<void*>(&SendReRegInfo)}};
  platform.libraries[testing::kAgentUserLookupLibraryPath].exports = {
      {"nax_get_current_user2", reinterpret_cast<void*>(&GetCurrentUser)}};
  platform.processes = std::vector<platform::ProcessEntry>{{42, u"explorer.exe"}};
  platform.processSessions = {{42, 1}};
  platform.processOwners = {{42, {u"alice", u"CORP"}}};

  script = LibraryScript{};
  script.answer.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
  script.status = flags & 4 ? 5 : 0;
  script.accepts = flags & 8 ? 0 : 1;
  script.expectedItems = __builtin_popcount(items);

  policy::PolicySettings settings;
  settings.policyEnabled = true;
  settings.policyCrc = u"C1";
  settings.registType = domainAccount ? u"1" : u"0";
  settings.forceTime = u"2";
  settings.cycleTime = u"60";
  settings.sendOrg = Switch(items, 0);
  settings.sendName = Switch(items, 1);
  settings.sendWorkId = Switch(items, 2);
  settings.sendTel = Switch(items, 3);
  settings.sendMail = Switch(items, 4);

  testing::CaptureBus bus;
  reregist::UserLookupLibrary userLookup;
  reregist::ProcessRecordMemory recordMemory;
  reregist::CycleState state(userLookup, recordMemory);
  reregist::CycleServices services{platform, bus, state};
  reregist::RunReRegistCycle(settings, services);

  // No record yet, so every run goes to the server and notifies once. A failed request (a failure status,
  // or an answer that is no JSON document) hands nothing over and records nothing; any other answer leads
  // on to one hand-over.
  Require(bus.Notifications().size() == 1, "the host was not notified exactly once");
  const std::vector<std::u16string> lines = bus.Texts();
  // A failed request: its line, then the cause, then the notification's line.
  const std::u16string failedPrefix = u"域信息重新注册策略-服务器请求失败-";
  const bool failed = lines.size() >= 3 && lines[lines.size() - 3].rfind(failedPrefix, 0) == 0;
  Require(failed || script.status == 0, "a failure status did not end the request as failed");
  Require(
      !failed || script.status != 0 || lines[lines.size() - 3] == failedPrefix + u"服务器返回Json格式不正确",
      "a success status failed for another reason than an answer that is no JSON document");
  const std::string status = std::to_string(script.status);
  const std::u16string cause = u"域信息重新注册策略-失败原因-SendRequest " +
                               std::u16string(status.begin(), status.end()) +
                               (script.status == 0 ? u" 答复不是JSON文档" : u"");
  Require(!failed || lines[lines.size() - 2] == cause,
          "a failed request's cause line does not name its status");
  Require(script.deliveries == (failed ? 0 : 1),
          "the document was not handed over exactly when the request succeeded");
  const bool recorded = platform.ProfileValue(testing::kAgentRecordPath, u"SYSTEM", u"time").has_value();
  Require(recorded == (!failed && script.accepts != 0),
          "the record does not follow the request and the library's verdict");
  return 0;
}
