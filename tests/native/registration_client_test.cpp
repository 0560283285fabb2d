// The registration library client: loading the library once, asking for its interface before every
// request, and the request's outcomes.
#include <gtest/gtest.h>

#include <atomic>

#include "reregist/registration_client.h"
#include "tests/native/support/agent_paths.h"
#include "tests/native/support/fake_platform.h"
#include "tests/native/support/fake_registration.h"

namespace orvel::reregist {
namespace {

using testing::FakePlatform;
using testing::FakeRegistration;

constexpr char16_t kAgent[] = u"C:\\Agent";
const std::u16string kLibrary = testing::kAgentRegistLibraryPath;

// Members are destroyed in reverse order, so the library state goes before the platform that
// loaded the library. The tests with local objects keep that order by declaring the platform
// first. The fake is what the exported functions of the static table report to, which is why tests
// read requests and arguments from it.
class RegistrationClient : public ::testing::Test {
 protected:
  FakePlatform platform;
  FakeRegistration fake;
  RegistrationLibrary registration;
};

// The platform has no entry for the library, so the load fails, yet the agent folder has already
// become the current directory: that step comes before the load. A query without an interface then
// returns false before it touches the answer or writes debug output.
TEST_F(RegistrationClient, MissingLibraryFailsAndTheQueryLeavesTextsAlone) {
  EXPECT_FALSE(LoadRegistInterface(platform, registration, kAgent, 1));
  EXPECT_EQ(registration.library, nullptr);
  EXPECT_EQ(platform.currentDirectories, std::vector<std::u16string>{kAgent});

  ServerAnswer answer;
  answer.text = u"before";
  answer.error = u"old";
  EXPECT_FALSE(QueryServer(platform, registration, "{}\n", answer));
  EXPECT_EQ(answer.text, u"before");
  EXPECT_EQ(answer.error, u"old");
  EXPECT_TRUE(platform.debugOutput.empty());
}

// A true result from the load means that the library is loaded, not that an interface exists.
// Callers learn of a missing interface from the null pointer or from the query, which returns
// false and keeps the old texts.
TEST_F(RegistrationClient, MissingOrEmptyInterfaceLoadsButNeverSends) {
  struct Case {
    const char* what;
    bool withCreate;
    bool createGivesNull;
  };
  // The first case leaves the create function out of the export table; the second exports it but
  // makes it return null. Both must end in the same state.
  for (const Case& c : {Case{"no export", false, false}, Case{"null interface", true, true}}) {
    FakePlatform local;
    local.libraries[kLibrary] = FakeRegistration::Table(c.withCreate, true);
    fake.createGivesNull = c.createGivesNull;
    RegistrationLibrary state;
    EXPECT_TRUE(LoadRegistInterface(local, state, kAgent, 1)) << c.what;
    EXPECT_EQ(state.registInterface, nullptr) << c.what;
    ServerAnswer answer;
    answer.text = u"a";
    answer.error = u"e";
    EXPECT_FALSE(QueryServer(local, state, "{}\n", answer)) << c.what;
    EXPECT_EQ(answer.text, u"a") << c.what;
    EXPECT_EQ(answer.error, u"e") << c.what;
  }
  EXPECT_TRUE(fake.requests.empty());
}

// The second call finds the library held and does not load it again, but it still sets the current
// directory and calls the create function. The last number decides that function's argument: 1
// arrives as a pointer to 1, while 0 arrives as a null pointer.
TEST_F(RegistrationClient, LibraryIsLoadedOnceAndAskedForItsInterfaceBeforeEveryRequest) {
  platform.libraries[kLibrary] = FakeRegistration::Table();
  ASSERT_TRUE(LoadRegistInterface(platform, registration, kAgent, 1));
  ASSERT_TRUE(LoadRegistInterface(platform, registration, kAgent, 0));
  EXPECT_EQ(platform.loadCounts[kLibrary], 1);
  EXPECT_EQ(platform.currentDirectories, (std::vector<std::u16string>{kAgent, kAgent}));
  ASSERT_EQ(fake.createArguments.size(), 2u);
  EXPECT_EQ(fake.createArguments[0], std::optional<int32_t>(1));
  EXPECT_EQ(fake.createArguments[1], std::nullopt) << "argument 0 passes a null pointer";
  EXPECT_EQ(registration.registInterface, &fake);

  // Assigning a fresh state drops the held library, which must unload it exactly once to match the
  // single load.
  registration = RegistrationLibrary();
  EXPECT_EQ(platform.unloadCounts[kLibrary], 1) << "the loads stay balanced";
}

// Close gave up on the worker between the look-up of an export and its call: nothing of the library is
// called any more, neither CreateRegistInterface nor the interface's request.
TEST_F(RegistrationClient, AClientGivenUpOnCallsNothingOfTheLibrary) {
  platform.libraries[kLibrary] = FakeRegistration::Table();
  std::atomic<bool> abandoned{false};
  registration.abandoned = &abandoned;
  ASSERT_TRUE(LoadRegistInterface(platform, registration, kAgent, 1));
  ASSERT_EQ(registration.registInterface, &fake);

  // The flag is raised while a valid interface pointer is still held, so the query must look at
  // the flag and not just at the pointer. The load that follows clears the pointer and still
  // returns true. The one recorded create argument stems from the load before the flag was raised.
  abandoned = true;
  ServerAnswer answer;
  EXPECT_FALSE(QueryServer(platform, registration, "{}\n", answer));
  EXPECT_TRUE(LoadRegistInterface(platform, registration, kAgent, 1)) << "the library stays loaded";
  EXPECT_EQ(registration.registInterface, nullptr);
  EXPECT_EQ(fake.createArguments.size(), 1u);
  EXPECT_TRUE(fake.requests.empty());
}

// A failed load must leave nothing behind that blocks the next try: the same state object succeeds
// once the library is there.
TEST_F(RegistrationClient, FailedLoadIsTriedAgainLater) {
  EXPECT_FALSE(LoadRegistInterface(platform, registration, kAgent, 1));
  platform.libraries[kLibrary] = FakeRegistration::Table();
  EXPECT_TRUE(LoadRegistInterface(platform, registration, kAgent, 1));
  EXPECT_EQ(registration.registInterface, &fake);
}

// The library is registered under the path that an empty folder joined with the file name would
// give. A client that skipped the check for an empty folder would therefore find and load it, and
// the test would notice.
TEST_F(RegistrationClient, WithoutAnAgentFolderNothingIsLoadedAndNoDirectoryChanged) {
  platform.libraries[u"\\kelmRegist.dll"] = FakeRegistration::Table();
  EXPECT_FALSE(LoadRegistInterface(platform, registration, u"", 1));
  EXPECT_TRUE(platform.currentDirectories.empty());
  EXPECT_TRUE(platform.loadCounts.empty());
}

TEST_F(RegistrationClient, RequestOutcomes) {
  struct Case {
    const char* what;
    int32_t status;
    std::optional<std::string> returned;
    bool answered;
    std::u16string answer;  // the caller passes "untouched"
    std::u16string error;   // the caller passes "none"
    std::vector<std::string> debugOutput;
  };
  // The error text the client itself sets when the status is 0 but the answer is not valid JSON;
  // it says that the JSON returned by the server is malformed.
  const std::u16string notJson = u"服务器返回Json格式不正确";
  // A status other than 0 puts the returned text into the error, empty if there is none, and keeps
  // the caller's answer. With status 0 the answer is replaced first and checked afterwards, so
  // "OK" and {x} stay readable beside the error, and a missing text empties it. Success leaves the
  // caller's old error in place.
  const Case cases[] = {
      {"failure status", 5, "denied", false, u"untouched", u"denied", {"00FFEE00_1 Failed!", "denied"}},
      {"failure without text", 7, std::nullopt, false, u"untouched", u"", {"00FFEE00_1 Failed!"}},
      {"object and LF", 0, "{\"a\":1}\n", true, u"{\"a\":1}\n", u"none", {}},
      {"array", 0, "[1]", true, u"[1]", u"none", {}},
      {"not JSON", 0, "OK", false, u"OK", notJson, {}},
      {"accepted shape, bad JSON", 0, "{x}", false, u"{x}", notJson, {}},
      {"no text", 0, std::nullopt, false, u"", notJson, {}},
      {"Chinese UTF-8",
       0,
       "{\"name\":\"\xE5\xBC\xA0\xE4\xB8\x89\"}",
       true,
       u"{\"name\":\"张三\"}",
       u"none",
       {}},
  };
  for (const Case& c : cases) {
    FakePlatform local;
    local.libraries[kLibrary] = FakeRegistration::Table();
    RegistrationLibrary state;
    ASSERT_TRUE(LoadRegistInterface(local, state, kAgent, 1));
    fake.status = c.status;
    fake.answer = c.returned;
    fake.requests.clear();

    ServerAnswer answer;
    answer.text = u"untouched";
    answer.error = u"none";
    // D5 C5 is not valid UTF-8, so a conversion on the way to the library would change these bytes
    // and fail the comparison below.
    const std::string request = "{\"step\":\"checkWorkId\",\"workId\":\"\xD5\xC5\"}\n";
    EXPECT_EQ(QueryServer(local, state, request, answer), c.answered) << c.what;
    EXPECT_EQ(answer.text, c.answer) << c.what;
    EXPECT_EQ(answer.error, c.error) << c.what;
    // The count is of raw bytes, not of UTF-16 units: the Chinese answer has 17 bytes but 13
    // units. It is set for failures too, 6 for "denied", and is 0 without a text.
    EXPECT_EQ(answer.bytes, c.returned.value_or("").size()) << c.what;
    EXPECT_EQ(local.debugOutput, c.debugOutput) << c.what;
    ASSERT_EQ(fake.requests.size(), 1u) << c.what;
    EXPECT_EQ(fake.requests[0].code, "00FFEE00");
    EXPECT_EQ(fake.requests[0].subCode, "1");
    EXPECT_EQ(fake.requests[0].request, request) << "bytes pass unconverted";
    // The client must clear both output arguments before the call, so that a library which sets
    // neither leaves a null answer and not a stray pointer.
    EXPECT_TRUE(fake.requests[0].answerWasNull);
    EXPECT_EQ(fake.requests[0].valueOnEntry, 0);
  }
}

}  // namespace
}  // namespace orvel::reregist
