#include "tools/wintest/child_process.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

#include "platform/win32/unique_resource.h"
#include "tools/wintest/win_text.h"

namespace orvel::wintest {
namespace {

using platform::win32::UniqueFileHandle;
using platform::win32::UniqueHandle;

// A program may write without end: the runner keeps the last part, enough for any failure's tail.
constexpr size_t kOutputKept = 1 << 20;
// After the program has ended, a process it left behind may still hold the pipe: how long the runner
// still reads before it stops.
constexpr DWORD kDrainMs = 3000;

struct EnvironmentPolicy {
  using Type = wchar_t*;
  static Type Invalid() { return nullptr; }
  static void Close(Type block) { FreeEnvironmentStringsW(block); }
};
using UniqueEnvironment = platform::win32::UniqueResource<EnvironmentPolicy>;

// Inheritable handles exist only while this is held, so that a program started on another thread never
// inherits the pipe of a test it does not belong to (its end would then stay open after that test ends).
std::mutex& SpawnMutex() {
  static std::mutex mutex;
  return mutex;
}

// The job objects of the run's tests: kept until the runner ends, so that a process a test left behind
// (under Wine, the desktop's explorer.exe may be one that later tests share) ends with the runner, not
// when its test does.
class JobKeeper {
 public:
  void Keep(UniqueHandle job) {
    std::lock_guard<std::mutex> hold(mutex_);
    jobs_.push_back(std::move(job));
  }

 private:
  std::mutex mutex_;
  std::vector<UniqueHandle> jobs_;
};

JobKeeper& Jobs() {
  static JobKeeper keeper;
  return keeper;
}

std::wstring Upper(std::wstring text) {
  CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

void AppendKept(std::string& output, const char* data, size_t size) {
  output.append(data, size);
  if (output.size() > 2 * kOutputKept)
    output.erase(0, output.size() - kOutputKept);
}

UniqueHandle NewJob() {
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job)
    return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // A crash ends the process at once instead of waiting on a crash dialog nobody answers; when the
  // runner itself ends, whatever is still in the job ends with it.
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

struct Started {
  UniqueHandle process;
  UniqueHandle thread;
  UniqueHandle job;       // empty when the system refused to put the program into one
  UniqueFileHandle pipe;  // the read end
  DWORD error = 0;
};

Started Start(const ChildRequest& request) {
  static std::atomic<unsigned> counter{0};
  Started started;
  const std::wstring name = L"\\\\.\\pipe\\orvel-wintest-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter++);
  started.pipe.reset(CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 1 << 16, 0, nullptr));
  if (!started.pipe) {
    started.error = GetLastError();
    return started;
  }
  std::wstring commandLine = CommandLine(request.program, request.arguments);
  std::wstring environment = EnvironmentBlock(request.environment);

  std::lock_guard<std::mutex> hold(SpawnMutex());
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  UniqueFileHandle writeEnd(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  UniqueFileHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!writeEnd || !input) {
    started.error = GetLastError();
    return started;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = writeEnd.get();
  startup.hStdError = writeEnd.get();

  // Suspended until it is in the job, so that nothing it starts escapes the job. A runner that is itself
  // in a job which forbids nesting (Windows 7 allows no nested jobs) asks to break away from it, and runs
  // the program outside any job when that is refused too.
  const DWORD base = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
  struct Attempt {
    DWORD flags;
    bool inJob;
  };
  for (const Attempt attempt :
       {Attempt{base, true}, Attempt{base | CREATE_BREAKAWAY_FROM_JOB, true}, Attempt{base, false}}) {
    UniqueHandle job = attempt.inJob ? NewJob() : UniqueHandle();
    if (attempt.inJob && !job)
      continue;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(request.program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, attempt.flags,
                        environment.data(), request.workingDirectory.c_str(), &startup, &info)) {
      started.error = GetLastError();
      // Only a refused breakaway is worth another attempt; a missing program fails each one alike.
      if (started.error != ERROR_ACCESS_DENIED)
        return started;
      continue;
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    if (attempt.inJob && !AssignProcessToJobObject(job.get(), process.get())) {
      started.error = GetLastError();
      TerminateProcess(process.get(), 1);
      WaitForSingleObject(process.get(), INFINITE);
      continue;
    }
    started.error = 0;
    started.process = std::move(process);
    started.thread = std::move(thread);
    started.job = std::move(job);
    return started;
  }
  return started;
}

}  // namespace

std::wstring CommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  std::wstring line = L"\"" + program + L"\"";
  for (const std::wstring& argument : arguments) {
    line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
      line += argument;
      continue;
    }
    // Backslashes are literal except before a quotation mark, where each pair gives one.
    line += L'"';
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
      backslashes = 0;
      line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
  }
  return line;
}

std::wstring EnvironmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& overrides) {
  // Keyed by the upper-case name; "=C:"-style entries (a drive's current folder) keep their own name.
  std::map<std::wstring, std::wstring> variables;
  UniqueEnvironment own(GetEnvironmentStringsW());
  for (const wchar_t* entry = own.get(); entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring text(entry);
    const size_t equals = text.find(L'=', 1);
    variables[Upper(text.substr(0, equals))] = text;
  }
  for (const auto& [name, value] : overrides)
    variables[Upper(name)] = name + L"=" + value;
  std::wstring block;
  for (const auto& [key, entry] : variables)
    block += entry + L'\0';
  block += L'\0';
  return block;
}

ChildResult RunChild(const ChildRequest& request) {
  ChildResult result;
  const auto begin = std::chrono::steady_clock::now();
  const auto elapsedMs = [&] {
    return static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin)
            .count());
  };
  Started started = Start(request);
  if (!started.process) {
    result.startError = SystemErrorText(started.error);
    return result;
  }
  result.started = true;
  ResumeThread(started.thread.get());
  started.thread.reset();

  UniqueHandle readDone(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED overlapped{};
  overlapped.hEvent = readDone.get();
  char buffer[1 << 16];
  bool reading = false, endOfOutput = false, exited = false;
  unsigned long long drainUntil = 0;
  // One read is outstanding at any time; what completes is appended and the next one issued.
  const auto issueRead = [&] {
    while (!endOfOutput) {
      DWORD got = 0;
      ResetEvent(readDone.get());
      if (ReadFile(started.pipe.get(), buffer, sizeof buffer, &got, &overlapped)) {
        AppendKept(result.output, buffer, got);
        continue;
      }
      const DWORD error = GetLastError();
      if (error == ERROR_IO_PENDING) {
        reading = true;
        return;
      }
      if (error == ERROR_MORE_DATA) {
        AppendKept(result.output, buffer, sizeof buffer);
        continue;
      }
      endOfOutput = true;  // ERROR_BROKEN_PIPE: every writer has closed its end
    }
  };
  issueRead();
  while (!endOfOutput || !exited) {
    HANDLE waits[2];
    DWORD count = 0;
    if (reading)
      waits[count++] = readDone.get();
    if (!exited)
      waits[count++] = started.process.get();
    const unsigned long long now = elapsedMs();
    const unsigned long long deadline = exited ? drainUntil : request.limitMs;
    const DWORD wait = deadline > now ? static_cast<DWORD>(deadline - now) : 0;
    const DWORD signalled = WaitForMultipleObjects(count, waits, FALSE, wait);
    if (signalled == WAIT_TIMEOUT) {
      if (!exited) {
        result.timedOut = true;
        if (started.job)
          TerminateJobObject(started.job.get(), 1);
        else
          TerminateProcess(started.process.get(), 1);
        WaitForSingleObject(started.process.get(), 10000);
        exited = true;
        result.seconds = static_cast<double>(elapsedMs()) / 1000.0;
        drainUntil = elapsedMs() + kDrainMs;
      } else {
        // A process the test left behind still holds the pipe: stop reading.
        CancelIo(started.pipe.get());
        DWORD got = 0;
        if (GetOverlappedResult(started.pipe.get(), &overlapped, &got, TRUE))
          AppendKept(result.output, buffer, got);
        endOfOutput = true;
      }
      continue;
    }
    const HANDLE which = signalled >= WAIT_OBJECT_0 && signalled < WAIT_OBJECT_0 + count
                             ? waits[signalled - WAIT_OBJECT_0]
                             : nullptr;
    if (which == started.process.get()) {
      exited = true;
      result.seconds = static_cast<double>(elapsedMs()) / 1000.0;
      drainUntil = elapsedMs() + kDrainMs;
    } else if (which == readDone.get()) {
      DWORD got = 0;
      reading = false;
      if (GetOverlappedResult(started.pipe.get(), &overlapped, &got, FALSE) ||
          GetLastError() == ERROR_MORE_DATA) {
        AppendKept(result.output, buffer, got);
        issueRead();
      } else {
        endOfOutput = true;
      }
    } else {
      // The wait itself failed: nothing more can be learnt from these handles.
      if (!exited) {
        TerminateProcess(started.process.get(), 1);
        WaitForSingleObject(started.process.get(), 10000);
      }
      CancelIo(started.pipe.get());
      DWORD got = 0;
      GetOverlappedResult(started.pipe.get(), &overlapped, &got, TRUE);
      endOfOutput = exited = true;
    }
  }
  if (result.seconds == 0)
    result.seconds = static_cast<double>(elapsedMs()) / 1000.0;
  DWORD exitCode = 0;
  GetExitCodeProcess(started.process.get(), &exitCode);
  result.exitCode = exitCode;
  if (started.job)
    Jobs().Keep(std::move(started.job));
  return result;
}

}  // namespace orvel::wintest
