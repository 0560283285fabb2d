// A platform call's outcome: the value of a success reads back through every accessor; the value of a
// failure is never read: asking for it ends the process with a line naming the failure, whichever accessor
// asked and whatever the build, and nothing is thrown.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "platform/result.h"

namespace orvel::platform {
namespace {

using TextResult = Result<std::string>;

const Failure kFailure{"GetProcAddress", 127};

struct Accessor {
  const char* name;
  std::function<size_t(TextResult&)> read;  // the size of the text it reaches
};

const Accessor kAccessors[] = {
    {"operator* &", [](TextResult& r) { return (*r).size(); }},
    {"operator* const&", [](TextResult& r) { return (*std::as_const(r)).size(); }},
    {"operator* &&", [](TextResult& r) { return std::string(*std::move(r)).size(); }},
    {"operator->", [](TextResult& r) { return r->size(); }},
    {"operator-> const", [](TextResult& r) { return std::as_const(r)->size(); }},
};

class PlatformResult : public ::testing::Test {
 protected:
  // Forked death tests and the sanitizers' threads do not mix; re-running the test body is safe.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(PlatformResult, EveryAccessorReadsTheValueOfASuccess) {
  for (const Accessor& accessor : kAccessors) {
    SCOPED_TRACE(accessor.name);
    TextResult result(std::string("C:\\Agent"));
    EXPECT_EQ(accessor.read(result), 8u);
  }
}

TEST_F(PlatformResult, EveryAccessorEndsTheProcessOnAFailureNamingIt) {
  for (const Accessor& accessor : kAccessors) {
    SCOPED_TRACE(accessor.name);
    EXPECT_DEATH(
        {
          TextResult result(kFailure);
          try {
            accessor.read(result);
          } catch (...) {
            // A throw would cross the host's interface: only the abort may end this.
            std::fputs("thrown instead of ended\n", stderr);
            std::exit(0);
          }
        },
        "value of a failed platform call was read \\(GetProcAddress failed with 127\\)");
  }
}

TEST_F(PlatformResult, AFailureAnswersItsCauseAndTheFallback) {
  TextResult failed(kFailure);
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.failure(), kFailure);
  EXPECT_EQ(failed.value_or("none"), "none");
  EXPECT_EQ(std::move(failed).value_or("none"), "none");

  TextResult succeeded(std::string("x"));
  EXPECT_EQ(succeeded.failure(), Failure{});
  EXPECT_EQ(succeeded.value_or("none"), "x");
}

}  // namespace
}  // namespace orvel::platform
