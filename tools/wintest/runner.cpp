#include "tools/wintest/runner.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "tools/wintest/child_process.h"
#include "tools/wintest/win_text.h"

namespace orvel::wintest {
namespace {

std::string ExitCodeText(unsigned long code) {
  char text[48];
  // NTSTATUS-like codes (an access violation, 0xC0000005) read better in hexadecimal.
  if (code >= 0x80000000UL)
    std::snprintf(text, sizeof text, "exit code 0x%08lX", code);
  else
    std::snprintf(text, sizeof text, "exit code %lu", code);
  return text;
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

}  // namespace

TestResult RunTest(const TestCase& test, unsigned systemCodePage) {
  TestResult result;
  if (test.codePage != 0 && test.codePage != systemCodePage) {
    result.verdict = Verdict::kSkipped;
    result.reason = "needs the ANSI code page " + std::to_string(test.codePage) + "; this system's is " +
                    std::to_string(systemCodePage);
    return result;
  }
  ChildRequest request;
  request.program = Utf8ToWide(test.program);
  for (const std::string& argument : test.arguments)
    request.arguments.push_back(Utf8ToWide(argument));
  for (const auto& [name, value] : test.environment)
    request.environment.emplace_back(Utf8ToWide(name), Utf8ToWide(value));
  request.workingDirectory = Utf8ToWide(test.workingDirectory);
  request.limitMs = static_cast<unsigned long>(test.timeoutSeconds * 1000.0);

  const ChildResult child = RunChild(request);
  result.seconds = child.seconds;
  result.output = child.output;
  result.verdict = Verdict::kFailed;
  if (!child.started)
    result.reason = "cannot start " + test.program + ": " + child.startError;
  else if (child.timedOut)
    result.reason = "timed out after " + SecondsText(test.timeoutSeconds) + ", ended with what it started";
  else if (child.exitCode != 0)
    result.reason = ExitCodeText(child.exitCode);
  else
    result.verdict = Verdict::kPassed;
  return result;
}

std::vector<TestResult> RunTests(const std::vector<const TestCase*>& tests,
                                 unsigned systemCodePage,
                                 int jobs,
                                 const std::function<void(const TestCase&, const TestResult&)>& finished) {
  std::vector<TestResult> results(tests.size());
  std::vector<bool> taken(tests.size(), false);
  std::set<std::string> heldLocks;
  std::mutex mutex;
  std::condition_variable changed;
  size_t remaining = tests.size();

  // The first test in order whose locks are all free; tests.size() when none can start now.
  const auto nextStartable = [&] {
    for (size_t i = 0; i < tests.size(); ++i) {
      if (taken[i])
        continue;
      const std::vector<std::string>& locks = tests[i]->locks;
      if (std::none_of(locks.begin(), locks.end(),
                       [&](const std::string& lock) { return heldLocks.count(lock); }))
        return i;
    }
    return tests.size();
  };
  const auto work = [&] {
    std::unique_lock<std::mutex> hold(mutex);
    for (;;) {
      size_t index = tests.size();
      changed.wait(hold, [&] { return remaining == 0 || (index = nextStartable()) < tests.size(); });
      if (index == tests.size())
        return;
      taken[index] = true;
      const TestCase& test = *tests[index];
      heldLocks.insert(test.locks.begin(), test.locks.end());
      hold.unlock();
      TestResult result = RunTest(test, systemCodePage);
      hold.lock();
      for (const std::string& lock : test.locks)
        heldLocks.erase(lock);
      finished(test, result);
      results[index] = std::move(result);
      --remaining;
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < std::max(1, jobs); ++i)
    workers.emplace_back(work);
  for (std::thread& worker : workers)
    worker.join();
  return results;
}

}  // namespace orvel::wintest
