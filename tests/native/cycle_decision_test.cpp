// The re-registration cycle over the fake platform: every branch of one run, with the exact log lines in
// order, the request and document bytes the registration library received, and the record left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "reregist/cycle.h"
#include "tests/native/support/agent_paths.h"
#include "tests/native/support/capture_bus.h"
#include "tests/native/support/catalogue_text.h"
#include "tests/native/support/fake_platform.h"
#include "tests/native/support/fake_registration.h"
#include "tests/native/support/scoped_time_zone.h"

namespace orvel::reregist {
namespace {

using testing::FakePlatform;
using testing::FakeRegistration;
using Record = FakePlatform::Section;

// These paths are the keys under which FakePlatform files its profiles, libraries and load counts.
// A case changes what the agent finds by editing the entry at the key, and a test reads the
// outcome from the same place.
const std::u16string kRecordFile = testing::kAgentRecordPath;
const std::u16string kRegistLibrary = testing::kAgentRegistLibraryPath;
const std::u16string kLookupLibrary = testing::kAgentUserLookupLibraryPath;
constexpr int64_t kNow = 1709806741;  // 2024-03-07 10:19:01 UTC
// kNow as the record stores it. The two agree because the fixture sets the time zone to UTC0.
// Change one and the other must follow, or the cases that register fail on the record's time.
constexpr char16_t kNowStamp[] = u"2024-03-07 10:19:01";
// Earlier on the day of kNow, 2 hours 19 minutes before it, so a record with this stamp has not
// expired under the forceTime of 2 that Policy sets.
constexpr char16_t kToday[] = u"2024-03-07 08:00:00";

// The employee number the user-lookup double writes.
std::string employeeNumber;
// The export is called with nothing but a buffer, so the answer has to come from the global
// employeeNumber. Exactly its bytes are copied, with no terminating zero, and an empty number
// writes nothing: the text then ends where the buffer already held a zero. The return value stays
// 0 for unusable numbers too, so those cases test how the cycle judges the text, not a failed
// call.
int ORVEL_CDECL LookUpEmployeeNumber(char* buffer) {
  std::memcpy(buffer, employeeNumber.data(), employeeNumber.size());
  return 0;
}

// Lines every run of a mode writes first, and those of a first user lookup in the process; a line with an
// argument by the text before it.
using testing::Lead;
namespace lines = log_lines;
// The wording comes from the catalogue, so rewording a line there does not break these tests; they
// pin which lines appear, in what order and with which arguments. These strings are built at
// start-up in order of definition, and kEmployeeStart and kCases copy them, so they must stay
// above both.
const std::u16string kOn = Lead(lines::kEmployeeNumberMode);
const std::u16string kQuessa = Lead(lines::kDomainAccountMode);
const std::u16string kFirst = Lead(lines::kFirstPolicy);
const std::u16string kChanged = Lead(lines::kPolicyChanged);
const std::u16string kLoadLookup = Lead(lines::kLoadingUserLibrary);
const std::u16string kFindLookup = Lead(lines::kResolvingUserExport);
const std::u16string kNumber = Lead(lines::kEmployeeNumber);
const std::u16string kNumberEmpty = Lead(lines::kEmployeeNumberEmpty);
const std::u16string kNumberUnusable = Lead(lines::kEmployeeNumberInvalid);
const std::u16string kNumberSame = Lead(lines::kEmployeeNumberUnchanged);
// Expected for more than a different number: also when the record holds no number yet, when it
// holds the same number without a time, and when the policy's crc changed. kNameOther is used the
// same way for accounts, and there also for a name that differs only in case.
const std::u16string kNumberOther = Lead(lines::kEmployeeNumberChanged);
const std::u16string kAccountFailed = Lead(lines::kDomainAccountNotFound);
const std::u16string kAccount = Lead(lines::kDomainAccount);
const std::u16string kNameEmpty = Lead(lines::kAccountNameEmpty);
const std::u16string kNameSame = Lead(lines::kAccountNameUnchanged);
const std::u16string kNameOther = Lead(lines::kAccountNameChanged);
// Expected in runs that get as far as the registration library, even when loading it then fails
// ("registration library missing") or when an earlier run already loaded it (the third run of
// ForceTimeZeroReRegistersEverySecondRun).
const std::u16string kIni = Lead(lines::kRegistLibraryLoaded);
// Used bare, with nothing appended, it is the line of an empty answer. That is what a run logs
// when no request could be made or when the request returned a failure status; the server's text
// then follows kFailed instead.
const std::u16string kAnswer = Lead(lines::kServerAnswer);
const std::u16string kSent = Lead(lines::kRegInfoSent);
const std::u16string kDone = Lead(lines::kRegistered);
const std::u16string kNoSend = Lead(lines::kRegistExportMissing);
const std::u16string kNoLibrary = Lead(lines::kRegistLibraryMissing);
const std::u16string kFailed = Lead(lines::kRequestFailed);
const std::u16string kNotified = Lead(lines::kFrameworkNotified);
// The cause lines, with the fake's English system messages.
const std::u16string kCause = Lead(lines::kFailureCause);
// The record's time and the policy's limit follow, as in "2024-03-07 10:19:01-forcetime-0周"; the
// limit is counted in weeks.
const std::u16string kExpired = Lead(lines::kRecordExpired);
// A cause names the Windows call, its error code and the system's message. 126 is
// ERROR_MOD_NOT_FOUND, for a library that is not there; 127 below is ERROR_PROC_NOT_FOUND, for a
// library that loads but lacks the export.
const std::u16string kModuleMissing = u"LoadLibraryExW 126 The specified module could not be found.";
const std::u16string kExportMissing = u"GetProcAddress 127 The specified procedure could not be found.";

// The policy of most cases: name and telephone items switched on.
policy::PolicySettings Policy(const char16_t* registType) {
  // registType picks the mode: "0" identifies the holder by employee number, "1" by the console
  // user's account. The crc C1 is the one the prepared records hold, so such a run logs neither
  // kFirst nor kChanged. stepName and reValue are left alone, which gives the requests their
  // default step and member names.
  policy::PolicySettings settings;
  settings.policyEnabled = true;
  settings.policyCrc = u"C1";
  settings.registType = registType;
  settings.forceTime = u"2";
  settings.sendName = u"1";
  settings.sendTel = u"1";
  return settings;
}

// The document in UTF-8, as the library receives it. The arguments go in as they are, so they must
// be UTF-8 already and hold nothing that XML would need escaped. Building a std::string from a u8
// literal compiles only while such literals are made of char, which C++20 changes.
std::string Document(const std::string& name, const std::string& tel) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><RegInfo><Item title=\"" + std::string(u8"姓名") +
         "\" key=\"holderName\" value=\"" + name + "\"/><Item title=\"" + std::string(u8"联系电话") +
         "\" key=\"tel\" value=\"" + tel + "\"/></RegInfo>";
}
// The same document as the kSent log line shows it. It must match Document character for
// character: a change to the items or their order has to be made in both.
std::u16string WideDocument(const std::u16string& name, const std::u16string& tel) {
  return u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?><RegInfo><Item title=\"姓名\" key=\"holderName\" "
         u"value=\"" +
         name + u"\"/><Item title=\"联系电话\" key=\"tel\" value=\"" + tel + u"\"/></RegInfo>";
}

// The escaped bytes are 张三 in UTF-8. A hex escape swallows every hex digit after it, so the
// quotation mark behind \x89 is what ends it; a digit or a letter from a to f there would change
// the byte. workId comes back as well but is not expected in a document, as Policy switches on
// name and telephone alone.
const std::string kEmployeeAnswer =
    "{\"user\":{\"name\":\"\xE5\xBC\xA0\xE4\xB8\x89\",\"tel\":\"021-555\",\"workId\":\"E1001\"}}";
const std::u16string kEmployeeAnswerWide =
    u"{\"user\":{\"name\":\"张三\",\"tel\":\"021-555\",\"workId\":\"E1001\"}}";
// In account mode "user" is an array. Two elements with different values show which one counts:
// the expected document holds Alice and 2, from the last.
const std::string kAccountAnswer =
    "{\"user\":[{\"name\":\"Old\",\"tel\":\"1\"},{\"name\":\"Alice\",\"tel\":\"2\"}]}";
const std::u16string kAccountAnswerWide =
    u"{\"user\":[{\"name\":\"Old\",\"tel\":\"1\"},{\"name\":\"Alice\",\"tel\":\"2\"}]}";

// One row of the decision table: what the cycle is given and everything it may leave behind. Rows
// are written as plain brace lists, so the order of the fields is the order of the values in
// kCases, and a new field belongs at the end with a default, like hostAnswer.
struct Case {
  // Also becomes the test's name, with other characters than letters and digits turned into
  // underscores, so it must stay unique after that.
  const char* what;
  policy::PolicySettings settings;
  // Empty means that there is no record file at all, not a file with an empty section.
  Record recordBefore;
  // Runs before recordBefore is put in place, so a record file set up here would be replaced
  // whenever recordBefore is not empty.
  std::function<void(FakePlatform&, FakeRegistration&)> arrange;
  std::vector<std::u16string> lines;
  std::vector<std::string> requests;
  // What was handed to SendReRegInfo, whether or not it accepted: "SendReRegInfo refuses" expects
  // its document here although the record then stays without the number.
  std::vector<std::string> documents;
  Record recordAfter;  // section SYSTEM; the file untouched when both records are empty
  bool notified;
  int32_t hostAnswer = 0;  // the host's answer to the notification
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.what;
}

// The agent as most cases find it: the user-lookup library answering E1001, the console user Alice, the
// registration library accepting, the server answering with details.
void StandardAgent(FakePlatform& platform, FakeRegistration& fake) {
  // The number is a global that other cases overwrite, so it is set again here. A test that wants
  // another number must assign it after this call.
  employeeNumber = "E1001";
  platform.libraries[kLookupLibrary].exports["nax_get_current_user2"] =
      reinterpret_cast<void*>(&LookUpEmployeeNumber);
  // Process 100 is the one whose owner counts as the console user. The cases break this chain one
  // link at a time: no process list (reset), explorer.exe in session 2 instead of 1, no owner
  // entry, or an OpenProcess that fails.
  platform.processes = std::vector<platform::ProcessEntry>{{4, u"System"}, {100, u"explorer.exe"}};
  platform.processSessions = {{4, 0}, {100, 1}};
  // Name and domain. Just the name is expected in the log, the request and the record.
  platform.processOwners = {{100, {u"Alice", u"CORP"}}};
  platform.libraries[kRegistLibrary] = FakeRegistration::Table();
  // An answer in the form of employee mode, with "user" an object. Account cases that keep it
  // still register, but with an empty name and telephone, because that mode reads an array.
  fake.answer = kEmployeeAnswer;
}

// Applies the change after StandardAgent, so that it overrides the standard set-up instead of
// being overwritten by it. The closure keeps its own copy of the change, which lets kCases pass
// temporary lambdas.
std::function<void(FakePlatform&, FakeRegistration&)> With(
    std::function<void(FakePlatform&, FakeRegistration&)> change) {
  return [change](FakePlatform& platform, FakeRegistration& fake) {
    StandardAgent(platform, fake);
    change(platform, fake);
  };
}

// A library that loads but has no CreateRegistInterface: the cause is GetProcAddress's 127. The
// second argument of Table, used further down, leaves out SendReRegInfo in the same way.
void NoCreateExport(FakePlatform& platform, FakeRegistration&) {
  platform.libraries[kRegistLibrary] = FakeRegistration::Table(false);
}
// The export exists and is called but yields no interface, so there is no Windows error to report
// and the expected cause says in words that it returned null.
void NullInterface(FakePlatform&, FakeRegistration& fake) {
  fake.createGivesNull = true;
}
// The answer means different things by status: with 0 it is the server's document, with any other
// value in these cases it is the error text that follows kFailed. std::nullopt stands for a
// library that gives no text at all. Both values are captured by copy, so the result outlives the
// call.
std::function<void(FakePlatform&, FakeRegistration&)> Status(int32_t status,
                                                             std::optional<std::string> answer) {
  return [status, answer](FakePlatform&, FakeRegistration& fake) {
    fake.status = status;
    fake.answer = answer;
  };
}

// registType 0 would run if the policy were enabled, so a silent run here is due to policyEnabled
// alone.
policy::PolicySettings Disabled() {
  policy::PolicySettings settings = Policy(u"0");
  settings.policyEnabled = false;
  return settings;
}
// An account policy that names the request's parts: stepName is the value of "step", reValue the
// member that carries the account. queryUser with account gives
// {"account":"Alice","step":"queryUser"}; queryUser with step gives {"step":"Alice"}, as the
// account replaces the step; an empty reValue brings back the default for both, not just for the
// member.
policy::PolicySettings WithStep(const char16_t* stepName, const char16_t* reValue) {
  policy::PolicySettings settings = Policy(u"1");
  settings.stepName = stepName;
  settings.reValue = reValue;
  return settings;
}

// Compared byte for byte: the members stand in alphabetical order, without blanks, and a line feed
// ends the text. A JSON writer with another layout breaks these cases even if the content is the
// same.
const std::string kEmployeeRequest = "{\"step\":\"checkWorkId\",\"workId\":\"E1001\"}\n";
const std::string kAccountRequest = "{\"adAccount\":\"Alice\",\"step\":\"checkWorkId\"}\n";
// A first run in employee mode up to the registration library. The two lookup lines belong here
// because a case starts with a fresh UserLookupLibrary; runs that share one log them just the
// first time.
const std::vector<std::u16string> kEmployeeStart = {
    kOn, kFirst, kLoadLookup, kFindLookup, kNumber + u"E1001", kNumberOther, kIni};
// A registered run leaves the crc, the identity and the time. The identity's key depends on the
// mode: usercode for the employee number, name for the account.
const Record kEmployeeDone = {{u"crc", u"C1"}, {u"usercode", u"E1001"}, {u"time", kNowStamp}};
const Record kAccountDone = {{u"crc", u"C1"}, {u"name", u"Alice"}, {u"time", kNowStamp}};
// What a first run leaves when it ends without registering: the crc is stored whatever becomes of
// the identity or the request, while identity and time wait for a successful hand-over.
const Record kCrcOnly = {{u"crc", u"C1"}};
// Records of an earlier holder under the same policy: a run for the current one goes to the server.
const Record kEmployeeBefore = {{u"crc", u"C1"}, {u"usercode", u"E0999"}, {u"time", kToday}};
// The crc and the time are both still good, so the different name is the one reason for the run to
// go on.
const Record kAccountBefore = {{u"crc", u"C1"}, {u"name", u"Bob"}, {u"time", kToday}};
// Follows kFailed when the request itself succeeded with status 0 but the answer is no JSON
// document, or is missing.
const std::u16string kNotJson = u"服务器返回Json格式不正确";

// Takes the first list by value and extends that copy, so shared lists such as kEmployeeStart stay
// as they are.
std::vector<std::u16string> Join(std::vector<std::u16string> a, const std::vector<std::u16string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The lines of a run whose request failed, on a record of an earlier holder: the answer line, then the
// failure with the request's error text in place of the hand-over, then the notification.
std::vector<std::u16string> EmployeeFails(const std::u16string& answer,
                                          const std::u16string& error,
                                          const std::u16string& cause) {
  // No kFirst or kChanged, since kEmployeeBefore already holds the policy's crc. The cause comes
  // after the failure, and the host is notified although nothing was registered.
  return {kOn,  kLoadLookup,      kFindLookup,     kNumber + u"E1001", kNumberOther,
          kIni, kAnswer + answer, kFailed + error, kCause + cause,     kNotified};
}
std::vector<std::u16string> AccountFails(const std::u16string& answer,
                                         const std::u16string& error,
                                         const std::u16string& cause) {
  // No lookup lines here: the account comes from the owner of explorer.exe, not from the
  // user-lookup library.
  return {kQuessa,          kAccount + u"Alice", kNameOther,     kIni,
          kAnswer + answer, kFailed + error,     kCause + cause, kNotified};
}

// A run whose request fails, on the record of an earlier holder: the answer line, the failure with the
// request's error text and its cause, the notification; no document, and the record as it was.
Case FailedRequest(const char* what,
                   const char16_t* registType,
                   std::function<void(FakePlatform&, FakeRegistration&)> fail,
                   const std::u16string& answer,
                   const std::u16string& error,
                   const std::u16string& cause,
                   bool requestSent = true) {
  // The conversion to a string matters: comparing the two pointers would compare addresses, not
  // text. Anything but "0" counts as account mode.
  const bool employee = std::u16string(registType) == u"0";
  const Record& before = employee ? kEmployeeBefore : kAccountBefore;
  std::vector<std::string> requests;
  // Without an interface there is nothing to send through, so callers pass false for a missing
  // export or a null interface. The answer line is expected all the same, with nothing after it.
  if (requestSent)
    requests.push_back(employee ? kEmployeeRequest : kAccountRequest);
  // The same record stands before and after, which is the point of these cases: a failed request
  // must not store the new identity, or the next run would take the holder for registered and
  // never ask again.
  return {what,
          Policy(registType),
          before,
          With(std::move(fail)),
          employee ? EmployeeFails(answer, error, cause) : AccountFails(answer, error, cause),
          requests,
          {},
          before,
          true};
}

// Some neighbouring rows differ in one detail to pin a rule. An employee number matches its record
// regardless of case (e1001 and E1001), an account name does not (alice and Alice register anew).
// A matching identity without a time registers again. registType is compared exactly, so "0 " does
// nothing. An answer that is JSON registers even if it lacks "user", with empty values in the
// document; one that is not JSON fails the request.
const Case kCases[] = {
    {"disabled", Disabled(), {}, StandardAgent, {}, {}, {}, {}, false},
    {"registType 2", Policy(u"2"), {}, StandardAgent, {}, {}, {}, {}, false},
    {"registType with a blank", Policy(u"0 "), {}, StandardAgent, {}, {}, {}, {}, false},
    {"employee first run",
     Policy(u"0"),
     {},
     StandardAgent,
     Join(kEmployeeStart,
          {kAnswer + kEmployeeAnswerWide, kSent + WideDocument(u"张三", u"021-555"), kDone, kNotified}),
     {kEmployeeRequest},
     {Document("\xE5\xBC\xA0\xE4\xB8\x89", "021-555")},
     kEmployeeDone,
     true},
    {"employee unchanged in other case",
     Policy(u"0"),
     {{u"crc", u"C1"}, {u"usercode", u"e1001"}, {u"time", kToday}},
     StandardAgent,
     {kOn, kLoadLookup, kFindLookup, kNumber + u"E1001", kNumberSame},
     {},
     {},
     {{u"crc", u"C1"}, {u"usercode", u"e1001"}, {u"time", kToday}},
     false},
    {"employee equal but no time",
     Policy(u"0"),
     {{u"crc", u"C1"}, {u"usercode", u"E1001"}},
     StandardAgent,
     {kOn, kLoadLookup, kFindLookup, kNumber + u"E1001", kNumberOther, kIni, kAnswer + kEmployeeAnswerWide,
      kSent + WideDocument(u"张三", u"021-555"), kDone, kNotified},
     {kEmployeeRequest},
     {Document("\xE5\xBC\xA0\xE4\xB8\x89", "021-555")},
     kEmployeeDone,
     true},
    {"policy changed",
     Policy(u"0"),
     {{u"crc", u"OLD"}, {u"usercode", u"E1001"}, {u"time", kToday}},
     StandardAgent,
     {kOn, kChanged, kLoadLookup, kFindLookup, kNumber + u"E1001", kNumberOther, kIni,
      kAnswer + kEmployeeAnswerWide, kSent + WideDocument(u"张三", u"021-555"), kDone, kNotified},
     {kEmployeeRequest},
     {Document("\xE5\xBC\xA0\xE4\xB8\x89", "021-555")},
     kEmployeeDone,
     true},
    {"no user-lookup library",
     Policy(u"0"),
     {},
     With([](FakePlatform& p, FakeRegistration&) { p.libraries.erase(kLookupLibrary); }),
     {kOn, kFirst, kLoadLookup, kCause + kModuleMissing},
     {},
     {},
     kCrcOnly,
     false},
    {"user-lookup library without its export",
     Policy(u"0"),
     {},
     With([](FakePlatform& p, FakeRegistration&) { p.libraries[kLookupLibrary].exports.clear(); }),
     {kOn, kFirst, kLoadLookup, kFindLookup, kCause + kExportMissing},
     {},
     {},
     kCrcOnly,
     false},
    {"empty employee number",
     Policy(u"0"),
     {},
     With([](FakePlatform&, FakeRegistration&) { employeeNumber.clear(); }),
     {kOn, kFirst, kLoadLookup, kFindLookup, kNumber, kNumberEmpty},
     {},
     {},
     kCrcOnly,
     false},
    // A number the record cannot hold ends the run like an empty one.
    {"employee number with a line break",
     Policy(u"0"),
     kEmployeeBefore,
     With([](FakePlatform&, FakeRegistration&) {
       // Written to the record as it stands, this would become lines of its own: a time of 2099
       // that keeps the record from expiring, and a new section X. The expected run logs the
       // number, then kNumberUnusable, and leaves the earlier holder's record alone.
       employeeNumber = "E1\r\ntime=2099-01-01 00:00:00\r\n[X]\r\ny=1";
     }),
     {kOn, kLoadLookup, kFindLookup, kNumber + u"E1\r\ntime=2099-01-01 00:00:00\r\n[X]\r\ny=1",
      kNumberUnusable},
     {},
     {},
     kEmployeeBefore,
     false},
    {"employee number with a carriage return at the end",
     Policy(u"0"),
     kEmployeeBefore,
     With([](FakePlatform&, FakeRegistration&) { employeeNumber = "E1001\r"; }),
     {kOn, kLoadLookup, kFindLookup, kNumber + u"E1001\r", kNumberUnusable},
     {},
     {},
     kEmployeeBefore,
     false},
    {"employee number with a line feed on a first run",
     Policy(u"0"),
     {},
     With([](FakePlatform&, FakeRegistration&) { employeeNumber = "\nE1001"; }),
     {kOn, kFirst, kLoadLookup, kFindLookup, kNumber + u"\nE1001", kNumberUnusable},
     {},
     {},
     kCrcOnly,
     false},
    {"registration library missing",
     Policy(u"0"),
     {},
     With([](FakePlatform& p, FakeRegistration&) { p.libraries.erase(kRegistLibrary); }),
     Join(kEmployeeStart, {kAnswer, kNoLibrary, kCause + kModuleMissing, kNotified}),
     {},
     {},
     kCrcOnly,
     true},
    {"no SendReRegInfo",
     Policy(u"0"),
     {},
     With([](FakePlatform& p, FakeRegistration&) {
       // The interface can be made, so the request goes out and its answer is logged; the missing
       // export shows up only at the hand-over. Hence one request, no document and a record with
       // just the crc.
       p.libraries[kRegistLibrary] = FakeRegistration::Table(true, false);
     }),
     Join(kEmployeeStart, {kAnswer + kEmployeeAnswerWide, kNoSend, kCause + kExportMissing, kNotified}),
     {kEmployeeRequest},
     {},
     kCrcOnly,
     true},
    // A request that fails registers nothing: no document, the record as it was, one notification.
    FailedRequest("no CreateRegistInterface",
                  u"0",
                  NoCreateExport,
                  u"",
                  u"",
                  u"无接口-" + kExportMissing,
                  false),
    FailedRequest("CreateRegistInterface gives null",
                  u"0",
                  NullInterface,
                  u"",
                  u"",
                  u"无接口-CreateRegistInterface 返回空",
                  false),
    FailedRequest("failure status with a text", u"0", Status(5, "denied"), u"", u"denied", u"SendRequest 5"),
    FailedRequest("failure status without a text",
                  u"0",
                  Status(503, std::nullopt),
                  u"",
                  u"",
                  u"SendRequest 503"),
    FailedRequest("failure status with a JSON text",
                  u"0",
                  Status(1, kEmployeeAnswer),
                  u"",
                  kEmployeeAnswerWide,
                  u"SendRequest 1"),
    FailedRequest("negative failure status", u"0", Status(-2, std::nullopt), u"", u"", u"SendRequest -2"),
    FailedRequest("answer OK", u"0", Status(0, "OK"), u"OK", kNotJson, u"SendRequest 0 答复不是JSON文档"),
    FailedRequest("success status without an answer",
                  u"0",
                  Status(0, std::nullopt),
                  u"",
                  kNotJson,
                  u"SendRequest 0 答复不是JSON文档"),
    FailedRequest(
        "failed request to a library without SendReRegInfo",
        u"0",
        [](FakePlatform& p, FakeRegistration& f) {
          // Two things are wrong at once, and the failed request decides: kNoSend is not expected,
          // as the run ends before it needs SendReRegInfo.
          p.libraries[kRegistLibrary] = FakeRegistration::Table(true, false);
          // Status returns a function, which is called here at once on the same fakes.
          Status(5, "denied")(p, f);
        },
        u"",
        u"denied",
        u"SendRequest 5"),
    FailedRequest("account: no CreateRegistInterface",
                  u"1",
                  NoCreateExport,
                  u"",
                  u"",
                  u"无接口-" + kExportMissing,
                  false),
    FailedRequest("account: CreateRegistInterface gives null",
                  u"1",
                  NullInterface,
                  u"",
                  u"",
                  u"无接口-CreateRegistInterface 返回空",
                  false),
    FailedRequest("account: failure status with a text in UTF-8",
                  u"1",
                  Status(503, "\xE6\x9C\x8D\xE5\x8A\xA1\xE6\x9A\x82\xE5\x81\x9C"),  // 服务暂停
                  u"",
                  u"服务暂停",
                  u"SendRequest 503"),
    FailedRequest("account: answer that is no JSON document",
                  u"1",
                  Status(0, "<html>busy</html>"),
                  u"<html>busy</html>",
                  kNotJson,
                  u"SendRequest 0 答复不是JSON文档"),
    // A JSON document is the server's answer, also when it holds no "user".
    {"answer without user",
     Policy(u"0"),
     {},
     With([](FakePlatform&, FakeRegistration& f) { f.answer = "{}"; }),
     Join(kEmployeeStart, {kAnswer + u"{}", kSent + WideDocument(u"", u""), kDone, kNotified}),
     {kEmployeeRequest},
     {Document("", "")},
     kEmployeeDone,
     true},
    {"SendReRegInfo refuses",
     Policy(u"0"),
     {},
     With([](FakePlatform&, FakeRegistration& f) { f.accept = 0; }),
     Join(kEmployeeStart,
          {kAnswer + kEmployeeAnswerWide, kSent + WideDocument(u"张三", u"021-555"), kNotified}),
     {kEmployeeRequest},
     {Document("\xE5\xBC\xA0\xE4\xB8\x89", "021-555")},
     kCrcOnly,
     true},
    {"host refuses the notification",
     Policy(u"0"),
     {},
     StandardAgent,
     Join(kEmployeeStart, {kAnswer + kEmployeeAnswerWide, kSent + WideDocument(u"张三", u"021-555"), kDone}),
     {kEmployeeRequest},
     {Document("\xE5\xBC\xA0\xE4\xB8\x89", "021-555")},
     kEmployeeDone,
     true,
     1},
    {"employee user is an array",
     Policy(u"0"),
     {},
     With([](FakePlatform&, FakeRegistration& f) { f.answer = "{\"user\":[{\"name\":\"x\"}]}"; }),
     Join(kEmployeeStart,
          {kAnswer + u"{\"user\":[{\"name\":\"x\"}]}", kSent + WideDocument(u"", u""), kDone, kNotified}),
     {kEmployeeRequest},
     {Document("", "")},
     kEmployeeDone,
     true},
    {"number where text is expected",
     Policy(u"0"),
     {},
     With([](FakePlatform&, FakeRegistration& f) { f.answer = "{\"user\":{\"name\":[1],\"tel\":5551234}}"; }),
     Join(kEmployeeStart,
          {kAnswer + u"{\"user\":{\"name\":[1],\"tel\":5551234}}", kSent + WideDocument(u"", u"5551234"),
           kDone, kNotified}),
     {kEmployeeRequest},
     {Document("", "5551234")},
     kEmployeeDone,
     true},
    {"account first run, last element stands",
     Policy(u"1"),
     {},
     With([](FakePlatform&, FakeRegistration& f) { f.answer = kAccountAnswer; }),
     {kQuessa, kFirst, kAccount + u"Alice", kNameOther, kIni, kAnswer + kAccountAnswerWide,
      kSent + WideDocument(u"Alice", u"2"), kDone, kNotified},
     {kAccountRequest},
     {Document("Alice", "2")},
     kAccountDone,
     true},
    {"account in other case",
     Policy(u"1"),
     {{u"crc", u"C1"}, {u"name", u"alice"}, {u"time", kToday}},
     With([](FakePlatform&, FakeRegistration& f) { f.answer = kAccountAnswer; }),
     {kQuessa, kAccount + u"Alice", kNameOther, kIni, kAnswer + kAccountAnswerWide,
      kSent + WideDocument(u"Alice", u"2"), kDone, kNotified},
     {kAccountRequest},
     {Document("Alice", "2")},
     kAccountDone,
     true},
    {"account unchanged",
     Policy(u"1"),
     {{u"crc", u"C1"}, {u"name", u"Alice"}, {u"time", kToday}},
     StandardAgent,
     {kQuessa, kAccount + u"Alice", kNameSame},
     {},
     {},
     {{u"crc", u"C1"}, {u"name", u"Alice"}, {u"time", kToday}},
     false},
    {"account equal but no time",
     Policy(u"1"),
     {{u"crc", u"C1"}, {u"name", u"Alice"}},
     With([](FakePlatform&, FakeRegistration& f) { f.answer = kAccountAnswer; }),
     {kQuessa, kAccount + u"Alice", kNameOther, kIni, kAnswer + kAccountAnswerWide,
      kSent + WideDocument(u"Alice", u"2"), kDone, kNotified},
     {kAccountRequest},
     {Document("Alice", "2")},
     kAccountDone,
     true},
    {"no console user",
     Policy(u"1"),
     {},
     With([](FakePlatform& p, FakeRegistration&) { p.processOwners.clear(); }),
     {kQuessa, kFirst, kAccountFailed, kCause + u"OpenProcess 87 The parameter is incorrect.", kNameEmpty},
     {},
     {},
     kCrcOnly,
     false},
    {"console user's process may not be opened",
     Policy(u"1"),
     {},
     With([](FakePlatform& p, FakeRegistration&) { p.failingCalls["OpenProcess"] = 5; }),
     {kQuessa, kFirst, kAccountFailed, kCause + u"OpenProcess 5 Access is denied.", kNameEmpty},
     {},
     {},
     kCrcOnly,
     false},
    {"no process snapshot",
     Policy(u"1"),
     {},
     With([](FakePlatform& p, FakeRegistration&) { p.processes.reset(); }),
     {kQuessa, kFirst, kAccountFailed, kCause + u"CreateToolhelp32Snapshot 5 Access is denied.", kNameEmpty},
     {},
     {},
     kCrcOnly,
     false},
    {"no explorer.exe in the console session",
     Policy(u"1"),
     {},
     With([](FakePlatform& p, FakeRegistration&) { p.processSessions[100] = 2; }),
     {kQuessa, kFirst, kAccountFailed, kCause + u"控制台会话中没有explorer.exe-会话1", kNameEmpty},
     {},
     {},
     kCrcOnly,
     false},
    {"second element without tel",
     Policy(u"1"),
     {},
     With([](FakePlatform&, FakeRegistration& f) {
       // The last element has no tel and the first has one. The expected telephone is empty, so
       // values are not carried over from one element to the next.
       f.answer = "{\"user\":[{\"name\":\"A\",\"tel\":\"1\"},{\"name\":\"B\"}]}";
     }),
     {kQuessa, kFirst, kAccount + u"Alice", kNameOther, kIni,
      kAnswer + u"{\"user\":[{\"name\":\"A\",\"tel\":\"1\"},{\"name\":\"B\"}]}",
      kSent + WideDocument(u"B", u""), kDone, kNotified},
     {kAccountRequest},
     {Document("B", "")},
     kAccountDone,
     true},
    {"empty user array",
     Policy(u"1"),
     {},
     With([](FakePlatform&, FakeRegistration& f) { f.answer = "{\"user\":[]}"; }),
     {kQuessa, kFirst, kAccount + u"Alice", kNameOther, kIni, kAnswer + u"{\"user\":[]}",
      kSent + WideDocument(u"", u""), kDone, kNotified},
     {kAccountRequest},
     {Document("", "")},
     kAccountDone,
     true},
    {"account user is an object",
     Policy(u"1"),
     {},
     StandardAgent,
     {kQuessa, kFirst, kAccount + u"Alice", kNameOther, kIni, kAnswer + kEmployeeAnswerWide,
      kSent + WideDocument(u"", u""), kDone, kNotified},
     {kAccountRequest},
     {Document("", "")},
     kAccountDone,
     true},
    {"step and member from the policy",
     WithStep(u"queryUser", u"account"),
     {},
     StandardAgent,
     {kQuessa, kFirst, kAccount + u"Alice", kNameOther, kIni, kAnswer + kEmployeeAnswerWide,
      kSent + WideDocument(u"", u""), kDone, kNotified},
     {"{\"account\":\"Alice\",\"step\":\"queryUser\"}\n"},
     {Document("", "")},
     kAccountDone,
     true},
    {"reValue step holds the account",
     WithStep(u"queryUser", u"step"),
     {},
     StandardAgent,
     {kQuessa, kFirst, kAccount + u"Alice", kNameOther, kIni, kAnswer + kEmployeeAnswerWide,
      kSent + WideDocument(u"", u""), kDone, kNotified},
     {"{\"step\":\"Alice\"}\n"},
     {Document("", "")},
     kAccountDone,
     true},
    {"stepName without reValue",
     WithStep(u"queryUser", u""),
     {},
     StandardAgent,
     {kQuessa, kFirst, kAccount + u"Alice", kNameOther, kIni, kAnswer + kEmployeeAnswerWide,
      kSent + WideDocument(u"", u""), kDone, kNotified},
     {kAccountRequest},
     {Document("", "")},
     kAccountDone,
     true},
};

// Holds the time zone at UTC0 while a test runs, so that the record's stamps match kNowStamp on a
// machine in any zone. CycleRuns derives from it for that reason alone; its tests are TEST_F and
// have no parameter, so GetParam must not be called there.
class Cycle : public ::testing::TestWithParam<Case> {
 private:
  testing::ScopedTimeZone utc_{"UTC0"};
};

TEST_P(Cycle, Run) {
  const Case& c = GetParam();
  FakePlatform platform;
  platform.fixedNow = kNow;
  FakeRegistration fake;
  testing::CaptureBus bus;
  bus.notifyAnswer = c.hostAnswer;
  c.arrange(platform, fake);
  if (!c.recordBefore.empty())
    platform.profiles[kRecordFile] = {{u"SYSTEM", c.recordBefore}};
  UserLookupLibrary lookup;
  ProcessRecordMemory memory;
  CycleState state(lookup, memory);
  CycleServices services{platform, bus, state};

  RunReRegistCycle(c.settings, services);

  EXPECT_EQ(bus.Texts(), c.lines);
  for (const auto& line : bus.Lines())
    EXPECT_EQ(line.level, kDetailLevel) << std::string(line.file);
  std::vector<std::string> requests;
  for (const auto& request : fake.requests)
    requests.push_back(request.request);
  EXPECT_EQ(requests, c.requests);
  EXPECT_EQ(fake.documents, c.documents);
  if (c.recordBefore.empty() && c.recordAfter.empty())
    EXPECT_EQ(platform.profiles.count(kRecordFile), 0u) << "the record is not touched";
  else
    EXPECT_EQ(platform.profiles[kRecordFile], (FakePlatform::ProfileFile{{u"SYSTEM", c.recordAfter}}));
  const auto notifications = bus.Notifications();
  ASSERT_EQ(notifications.size(), c.notified ? 1u : 0u);
  if (c.notified) {
    EXPECT_EQ(notifications[0].a, 768);
    EXPECT_EQ(notifications[0].b, 4);
    EXPECT_EQ(notifications[0].c, nullptr);
    EXPECT_EQ(notifications[0].d, 0);
  }
}

// GoogleTest accepts only letters, digits and underscores here and refuses duplicates: "registType
// 2" becomes registType_2, and two texts that differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(DecisionTable, Cycle, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  // The cast keeps isalnum defined, as it must not be given a negative char.
  for (const char ch : std::string(info.param.what))
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

// Runs of one policy object in a row, sharing its state and the record.
class CycleRuns : public Cycle {
 protected:
  // The standard agent, its record and one policy object's cycle state.
  struct AgentRuns {
    // Sets the standard agent up first, so tests change the platform, the registration double or
    // employeeNumber after constructing this.
    AgentRuns() {
      platform.fixedNow = kNow;
      StandardAgent(platform, fake);
    }
    // One run: its log lines; `notifications` counts the run's notifications.
    std::vector<std::u16string> Run(const policy::PolicySettings& settings) {
      // A new bus for each run, so the returned lines belong to that run alone, while platform,
      // lookup and state carry over from the one before.
      testing::CaptureBus bus;
      CycleServices services{platform, bus, state};
      RunReRegistCycle(settings, services);
      // Replaced, not added up: after two runs it holds the count of the second.
      notifications = bus.Notifications().size();
      return bus.Texts();
    }

    FakePlatform platform;
    FakeRegistration fake;
    UserLookupLibrary lookup;
    ProcessRecordMemory memory;
    CycleState state{lookup, memory};
    size_t notifications = 0;
  };
};

TEST_F(CycleRuns, ForceTimeZeroReRegistersEverySecondRun) {
  FakePlatform platform;
  platform.fixedNow = kNow;
  FakeRegistration fake;
  StandardAgent(platform, fake);
  UserLookupLibrary lookup;
  ProcessRecordMemory memory;
  CycleState state(lookup, memory);
  policy::PolicySettings settings = Policy(u"0");
  settings.forceTime = u"0";

  std::vector<std::vector<std::u16string>> runs;
  for (int run = 0; run < 4; ++run) {
    testing::CaptureBus bus;
    CycleServices services{platform, bus, state};
    RunReRegistCycle(settings, services);
    runs.push_back(bus.Texts());
  }
  const std::vector<std::u16string> registers = {kOn,
                                                 kFirst,
                                                 kNumber + u"E1001",
                                                 kNumberOther,
                                                 kIni,
                                                 kAnswer + kEmployeeAnswerWide,
                                                 kSent + WideDocument(u"张三", u"021-555"),
                                                 kDone,
                                                 kNotified};
  const std::vector<std::u16string> expires = {kOn, kNumber + u"E1001",
                                               kExpired + kNowStamp + u"-forcetime-0周", kNumberSame};
  EXPECT_EQ(runs[0], Join({kOn, kFirst, kLoadLookup, kFindLookup}, {registers.begin() + 2, registers.end()}));
  EXPECT_EQ(runs[1], expires) << "the record expires, the identity still counts as unchanged";
  EXPECT_EQ(runs[2], registers);
  EXPECT_EQ(runs[3], expires);
  EXPECT_EQ(fake.requests.size(), 2u);
  EXPECT_EQ(platform.loadCounts[kRegistLibrary], 1) << "the registration library is loaded once";
  EXPECT_EQ(fake.createArguments, (std::vector<std::optional<int32_t>>{1, 1})) << "an interface per request";
  EXPECT_EQ(platform.currentDirectories, (std::vector<std::u16string>{u"C:\\Agent", u"C:\\Agent"}));
  EXPECT_EQ(platform.profiles[kRecordFile], FakePlatform::ProfileFile{}) << "the last expiry cleared it all";
}

// 2182587541 lies above 2147483647, the largest signed 32-bit value; cut to 32 bits it would turn
// negative and land in 1903. The first run checks the written stamp, the second that the stamp is
// read back as a date one day old.
TEST_F(CycleRuns, AClockIn2039StampsTheRecordInFullAndTheNextRunFindsTheIdentityUnchanged) {
  AgentRuns agent;
  agent.platform.fixedNow = 2182587541;  // 2039-03-01 10:19:01 UTC, past what a 32-bit clock holds
  EXPECT_EQ(agent.Run(Policy(u"0")).back(), kNotified);
  EXPECT_EQ(agent.platform.profiles[kRecordFile],
            (FakePlatform::ProfileFile{
                {u"SYSTEM", {{u"crc", u"C1"}, {u"usercode", u"E1001"}, {u"time", u"2039-03-01 10:19:01"}}}}));

  *agent.platform.fixedNow += 86400;
  // One day is well within the two weeks of the policy, so the run ends at the unchanged number.
  // The lookup library is still loaded, hence no lines about it.
  EXPECT_EQ(agent.Run(Policy(u"0")), (std::vector<std::u16string>{kOn, kNumber + u"E1001", kNumberSame}));
  EXPECT_EQ(agent.fake.requests.size(), 1u) << "one request in two runs";
}

// A failed request leaves the record as it was, so every following run asks again, until one registers.
TEST_F(CycleRuns, AFailedRequestIsSentAgainInTheNextRun) {
  // One failure for each way a request can go wrong. The failure status comes with a complete
  // employee answer, so that a run which looked at the text and not at the status would register
  // and be caught.
  const struct {
    const char* what;
    std::function<void(FakePlatform&, FakeRegistration&)> fail;
    bool requestSent;
  } failures[] = {
      {"no interface", NullInterface, false},
      {"failure status", Status(503, kEmployeeAnswer), true},
      {"no JSON document", Status(0, "OK"), true},
  };
  // Both modes meet each failure with an agent of their own; the three runs inside share its
  // state, so anything wrongly remembered from a failure would show in the next run.
  for (const auto& failure : failures) {
    for (const bool employee : {true, false}) {
      SCOPED_TRACE(std::string(failure.what) + (employee ? ", employee" : ", account"));
      const policy::PolicySettings settings = Policy(employee ? u"0" : u"1");
      const Record before = employee ? kEmployeeBefore : kAccountBefore;
      AgentRuns agent;
      failure.fail(agent.platform, agent.fake);
      agent.platform.profiles[kRecordFile] = {{u"SYSTEM", before}};

      for (size_t run = 1; run <= 2; ++run) {
        const std::vector<std::u16string> lines = agent.Run(settings);
        // Ends the test before the subtractions below, which would wrap around on a shorter list
        // as size() is unsigned.
        ASSERT_GE(lines.size(), 4u);
        // rfind from position 0 can match at the start only, so this asks whether the line begins
        // with the text; what follows it differs between the failures.
        EXPECT_EQ(lines[lines.size() - 4].rfind(kAnswer, 0), 0u) << "run " << run;
        EXPECT_EQ(lines[lines.size() - 3].rfind(kFailed, 0), 0u) << "run " << run;
        EXPECT_EQ(lines[lines.size() - 2].rfind(kCause, 0), 0u) << "run " << run;
        EXPECT_EQ(lines.back(), kNotified);
        EXPECT_EQ(agent.notifications, 1u);
        EXPECT_EQ(agent.platform.profiles[kRecordFile], (FakePlatform::ProfileFile{{u"SYSTEM", before}}));
        // Counted for a null interface too, so the cycle does not settle for the null it got in
        // the run before.
        EXPECT_EQ(agent.fake.createArguments.size(), run) << "an interface asked for in each run";
        EXPECT_EQ(agent.fake.requests.size(), failure.requestSent ? run : 0u);
      }
      EXPECT_TRUE(agent.fake.documents.empty());

      // The server answers again: the next run registers.
      agent.fake.createGivesNull = false;
      // Undoes the two failures made by Status, as the line above undoes the null interface. In
      // account mode this answer has no array, so the document has empty values, but the run still
      // registers.
      Status(0, kEmployeeAnswer)(agent.platform, agent.fake);
      const std::vector<std::u16string> lines = agent.Run(settings);
      // The last line is the notification, so the one before it tells whether the run registered.
      EXPECT_EQ(lines.at(lines.size() - 2), kDone);
      EXPECT_EQ(agent.fake.documents.size(), 1u);
      EXPECT_EQ(agent.platform.ProfileValue(kRecordFile, u"SYSTEM", employee ? u"usercode" : u"name"),
                std::optional<std::u16string>(employee ? u"E1001" : u"Alice"));
    }
  }
}

// Numbers that the profile functions would trim or unquote: each registers once, and the next run finds
// its own record unchanged.
TEST_F(CycleRuns, NumbersWithBlanksOrQuotationMarksAtTheEndsRegisterOnce) {
  // Reading a profile value drops blanks around it and one pair of enclosing quotation marks,
  // single or double. Stored bare, "Q7" in quotation marks would come back as Q7, differ from the
  // number and register in every run.
  for (const std::string number : {" E20417 ", "\"Q7\"", "'Q7'", "\"", " "}) {
    SCOPED_TRACE("[" + number + "]");
    // Widens byte by byte, which is right only because these numbers are plain ASCII.
    const std::u16string wide(number.begin(), number.end());
    AgentRuns agent;
    // After the agent's construction, which sets E1001.
    employeeNumber = number;
    const std::vector<std::u16string> first = agent.Run(Policy(u"0"));
    EXPECT_EQ(first.at(first.size() - 2), kDone);
    // The record wraps the number in one more pair of double quotation marks, and reading takes
    // off just that pair. A single quotation mark is therefore stored as three, and one blank as a
    // blank between two marks.
    EXPECT_EQ(agent.platform.ProfileValue(kRecordFile, u"SYSTEM", u"usercode"),
              std::optional<std::u16string>(u"\"" + wide + u"\""));

    EXPECT_EQ(agent.Run(Policy(u"0")), (std::vector<std::u16string>{kOn, kNumber + wide, kNumberSame}));
    EXPECT_EQ(agent.fake.requests.size(), 1u);
  }
}

TEST_F(CycleRuns, FailedRegistrationLoadIsRetriedAndTheLibraryReleasedWithTheState) {
  FakePlatform platform;
  platform.fixedNow = kNow;
  FakeRegistration fake;
  StandardAgent(platform, fake);
  platform.libraries.erase(kRegistLibrary);
  UserLookupLibrary lookup;
  ProcessRecordMemory memory;
  {
    CycleState state(lookup, memory);
    testing::CaptureBus bus;
    CycleServices services{platform, bus, state};
    RunReRegistCycle(Policy(u"0"), services);
    EXPECT_EQ(bus.Texts().back(), kNotified);
    EXPECT_TRUE(fake.requests.empty());

    platform.libraries[kRegistLibrary] = FakeRegistration::Table();
    RunReRegistCycle(Policy(u"0"), services);
    EXPECT_EQ(fake.requests.size(), 1u);
    EXPECT_EQ(platform.unloadCounts[kRegistLibrary], 0);
  }
  EXPECT_EQ(platform.loadCounts[kRegistLibrary], 1);
  EXPECT_EQ(platform.unloadCounts[kRegistLibrary], 1);
}

TEST_F(CycleRuns, AccountOutsideAsciiGoesIntoTheRequestAsSystemText) {
  FakePlatform platform;
  platform.SetSystemCodePage(936);
  platform.fixedNow = kNow;
  FakeRegistration fake;
  StandardAgent(platform, fake);
  platform.processOwners = {{100, {u"张三", u"CORP"}}};
  UserLookupLibrary lookup;
  ProcessRecordMemory memory;
  CycleState state(lookup, memory);
  testing::CaptureBus bus;
  CycleServices services{platform, bus, state};
  RunReRegistCycle(Policy(u"1"), services);

  ASSERT_EQ(fake.requests.size(), 1u);
  EXPECT_EQ(fake.requests[0].request, "{\"adAccount\":\"\xD5\xC5\xC8\xFD\",\"step\":\"checkWorkId\"}\n")
      << "GBK bytes, unconverted";
  EXPECT_EQ(platform.ProfileValue(kRecordFile, u"SYSTEM", u"name"), std::optional<std::u16string>(u"张三"));
}

}  // namespace
}  // namespace orvel::reregist
