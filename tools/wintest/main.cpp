// orvel-wintest: runs the Windows test bundle of a release on the machine it is started on, the way the
// win32 lane runs the same programs under Wine. See docs/testing-on-windows.md.
//
// Reads orvel-wintest.json beside it (the bundle's tests, written by the release), runs each test with its
// arguments, environment, working folder and time limit, prints one line per test and then the summary
// "N passed, N failed" (", N skipped") as the last line. Exit status 0 when no test failed, 1 when one
// did, 2 when the command line or the manifest cannot be used.
#include <windows.h>

#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/unique_resource.h"
#include "tools/host_support/command_line.h"
#include "tools/wintest/filter.h"
#include "tools/wintest/junit.h"
#include "tools/wintest/manifest.h"
#include "tools/wintest/runner.h"
#include "tools/wintest/win_text.h"

namespace orvel::wintest {
namespace {

using platform::win32::UniqueFileHandle;
using platform::win32::UniqueLocalMemory;

// Also the status when the JUnit file cannot be written or an exception reaches main.
constexpr int kExitUsage = 2;
constexpr int kFailureLines = 40;

constexpr const char* kUsage =
    "usage: orvel-wintest [--list] [--filter PATTERN] [--junit FILE] [--jobs N] [--manifest FILE]\n"
    "  --list            the bundle's tests (and those it leaves out, with the reason), nothing run\n"
    "  --filter PATTERN  only the tests it matches: globs separated by ':', after a '-' those to leave out\n"
    "  --junit FILE      also write the results as JUnit XML\n"
    "  --jobs N          run up to N tests at a time (default 1)\n"
    "  --manifest FILE   the list of tests (default orvel-wintest.json beside this program)\n";

struct Options {
  bool list = false;
  bool help = false;
  // Kept in UTF-8 because it is compared with the manifest's names; the two paths below stay wide
  // for the Windows file calls. Empty means no filter, no report and the default manifest.
  std::string filter;
  std::wstring junit;
  std::wstring manifest;
  int jobs = 1;
};

// Reads the options from left to right; a repeated one replaces the earlier value. On failure it
// fills `error` and returns nothing, so a bad argument wins even over --help.
std::optional<Options> ParseOptions(const std::vector<std::wstring>& arguments, std::string& error) {
  Options options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    const bool takesValue = argument == L"--filter" || argument == L"--junit" || argument == L"--jobs" ||
                            argument == L"--manifest";
    // Must come before the branches below: each of them steps to the next argument with ++i and
    // relies on there being one.
    if (takesValue && i + 1 == arguments.size()) {
      error = WideToUtf8(argument) + " needs a value";
      return std::nullopt;
    }
    if (argument == L"--list") {
      options.list = true;
    } else if (argument == L"--help" || argument == L"-h" || argument == L"/?") {
      options.help = true;
    } else if (argument == L"--filter") {
      options.filter = WideToUtf8(arguments[++i]);
    } else if (argument == L"--junit") {
      options.junit = arguments[++i];
    } else if (argument == L"--manifest") {
      options.manifest = arguments[++i];
    } else if (argument == L"--jobs") {
      const std::wstring& value = arguments[++i];
      wchar_t* end = nullptr;
      const long jobs = wcstol(value.c_str(), &end, 10);
      // wcstol stops at the first character that is no digit, so "4x" leaves `end` on the 'x' and
      // is refused. A number too large for long comes back as LONG_MAX and fails the upper limit.
      if (value.empty() || *end != L'\0' || jobs < 1 || jobs > 64) {
        error = "--jobs takes a number from 1 to 64";
        return std::nullopt;
      }
      options.jobs = static_cast<int>(jobs);
    } else {
      error = "unknown argument: " + WideToUtf8(argument);
      return std::nullopt;
    }
  }
  return options;
}

// The first call returns the size with the terminating null, the second the length without it, so
// the resize drops the null: for "C:\b\m.json" 12, then 11. A path that cannot be resolved comes
// back unchanged.
std::wstring FullPath(const std::wstring& path) {
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0)
    return path;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  full.resize(written);
  return full;
}

std::wstring OwnFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A buffer that is too small is filled to its end and the returned length equals its size, so
    // only a smaller length proves the path complete. Otherwise the buffer doubles, from 260 to
    // 520 and so on.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L'\\'));
}

// An empty file gives an empty text, which is not the same as no value. The Win32 function of the
// same name has to be called with a leading `::` in here.
std::optional<std::string> ReadFile(const std::wstring& path) {
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file)
    return std::nullopt;
  std::string text;
  char buffer[1 << 16];
  DWORD got = 0;
  while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
    text.append(buffer, got);
  return text;
}

// Replaces a file that already exists. A write that stores fewer bytes than asked counts as a
// failure.
bool WriteWholeFile(const std::wstring& path, const std::string& text) {
  UniqueFileHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

// The failed test's last lines, indented, so that the summary stays the last line of the run.
std::string Indented(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    // Drops the carriage return of a Windows line end, and keeps empty lines: "a\r\n\nb" becomes
    // three indented lines, the middle one empty. A final line feed adds no further line.
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    out += "    | " + line + "\n";
    start = end + 1;
  }
  return out;
}

int Main() {
  // ParseOptions starts at index 0, so this list has to come without the program's own name.
  const std::vector<std::wstring> arguments = sim::CommandLineArguments();

  std::string error;
  const std::optional<Options> options = ParseOptions(arguments, error);
  if (!options) {
    WriteErr("orvel-wintest: " + error + "\n" + kUsage);
    return kExitUsage;
  }
  if (options->help) {
    WriteOut(kUsage);
    return 0;
  }
  // FullPath matters for a manifest given as a bare file name: the root below is cut at the last
  // backslash, which "m.json" does not have.
  const std::wstring manifestPath =
      options->manifest.empty() ? OwnFolder() + L"\\orvel-wintest.json" : FullPath(options->manifest);
  const std::optional<std::string> text = ReadFile(manifestPath);
  if (!text) {
    WriteErr("orvel-wintest: cannot read " + WideToUtf8(manifestPath) + ": " +
             SystemErrorText(GetLastError()) + "\n");
    return kExitUsage;
  }
  // The root follows the manifest, not the runner: "D:\bundle\list.json" gives "D:\bundle",
  // without the trailing backslash, as ParseManifest wants it.
  const std::wstring root = manifestPath.substr(0, manifestPath.find_last_of(L'\\'));
  const std::optional<Manifest> manifest = ParseManifest(*text, WideToUtf8(root), error);
  if (!manifest) {
    WriteErr("orvel-wintest: " + WideToUtf8(manifestPath) + ": " + error + "\n");
    return kExitUsage;
  }

  // Points into manifest->tests, so the manifest has to stay alive and unchanged until the report
  // is written.
  std::vector<const TestCase*> selected;
  for (const TestCase& test : manifest->tests) {
    if (options->filter.empty() || MatchesFilter(test.name, options->filter))
      selected.push_back(&test);
  }
  // A filter that matches nothing ends with the usage status, so a mistyped pattern cannot look
  // like a run without failures.
  if (selected.empty()) {
    WriteErr("orvel-wintest: no test matches --filter " + options->filter + "\n");
    return kExitUsage;
  }
  const unsigned codePage = GetACP();
  if (options->list) {
    for (const TestCase* test : selected)
      WriteOut(test->name + "\n");
    for (const LeftOut& left : manifest->leftOut) {
      if (options->filter.empty() || MatchesFilter(left.name, options->filter))
        WriteOut("not in the bundle: " + left.name + ": " + left.reason + "\n");
    }
    return 0;
  }

  WriteOut("orvel-wintest " + manifest->version + ": " + std::to_string(selected.size()) +
           " tests, ANSI code page " + std::to_string(codePage) + "\n");
  int passed = 0, failed = 0, skipped = 0;
  // The callback changes plain counters through references, so it relies on RunTests calling it
  // for one test at a time, even with several jobs. Each report goes out in one write, which keeps
  // a failed test's lines together with its result.
  const std::vector<TestResult> results =
      RunTests(selected, codePage, options->jobs, [&](const TestCase& test, const TestResult& result) {
        std::string report = ResultLine(test.name, result) + "\n";
        if (result.verdict == Verdict::kFailed)
          report += Indented(LastLines(result.output, kFailureLines));
        WriteOut(report);
        passed += result.verdict == Verdict::kPassed;
        failed += result.verdict == Verdict::kFailed;
        skipped += result.verdict == Verdict::kSkipped;
      });
  // Skipped tests do not affect the status.
  int status = failed > 0 ? 1 : 0;
  if (!options->junit.empty()) {
    std::vector<NamedResult> named;
    for (size_t i = 0; i < selected.size(); ++i) {
      // Pairs by position: results[i] must belong to selected[i], whatever order the tests
      // finished in. The copy is needed because `results` is const and its output is converted to
      // UTF-8 for the XML.
      TestResult result = results[i];
      result.output = OutputAsUtf8(result.output);
      named.push_back({selected[i]->name, std::move(result)});
    }
    if (!WriteWholeFile(FullPath(options->junit), JunitDocument("orvel-wintest", named, kFailureLines))) {
      WriteErr("orvel-wintest: cannot write " + WideToUtf8(options->junit) + ": " +
               SystemErrorText(GetLastError()) + "\n");
      // Replaces even the 1 of a failed test; the summary is still printed after it.
      status = kExitUsage;
    }
  }
  WriteOut(SummaryLine(passed, failed, skipped) + "\n");
  return status;
}

}  // namespace
}  // namespace orvel::wintest

// Sets the error mode before anything else runs. The last return is reached only after a caught
// exception, because the try block itself returns.
int main() {
  // No crash dialog or "insert a disk" box may stop a run that nobody watches; the tests inherit this.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  try {
    return orvel::wintest::Main();
  } catch (const std::exception& failure) {
    orvel::wintest::WriteErr(std::string("orvel-wintest: ") + failure.what() + "\n");
  }
  return orvel::wintest::kExitUsage;
}
