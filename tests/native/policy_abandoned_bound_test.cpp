// The bound on abandoned workers, on the fake platform with the native platform's real threads.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/native/support/abandoned_bound_scenario.h"
#include "tests/native/support/fake_platform.h"

namespace orvel {
namespace {

int ThreadsOfThisProcess() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

TEST(PolicyAbandonedBound, RepeatedCloseAndExecuteAgainstAHungRequestStopsAtTheBound) {
  testing::FakePlatform platform;
  testing::CheckAbandonedWorkerBound(platform, ThreadsOfThisProcess);
}

}  // namespace
}  // namespace orvel
