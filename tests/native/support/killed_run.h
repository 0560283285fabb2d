// A run that is killed in the middle: it runs in a child process of its own, which the CallPlan's kill
// ends with SIGKILL at the arranged call, before that call takes effect. Just before it dies the child
// hands its record file to this process, as the disk would keep it; nothing else of it survives.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tests/native/support/call_plan.h"
#include "tests/native/support/fake_platform.h"

namespace orvel::testing {

struct KilledRun {
  // Empty when the child died by the kill; otherwise what happened instead.
  std::string problem;
  // The record file as the kill left it; none when there was no file.
  std::optional<FakePlatform::ProfileFile> record;
};

// Forks; the child sets `plan.kill` and calls `run`. `recordNow` gives the child's record file.
[[nodiscard]] KilledRun RunUntilKilled(
    CallPlan& plan,
    const std::function<std::optional<FakePlatform::ProfileFile>()>& recordNow,
    const std::function<void()>& run);

}  // namespace orvel::testing
