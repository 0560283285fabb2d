/*
 * Compares the log lines the bus stored, fetched by index, with the texts a case expects. Lines of
 * the re-registration cycle are recognised by the start of their source path, so the cycle checks
 * skip whatever other lines lie between them.
 */
#include "tools/msvc_abi/line_checks.h"

#include "tools/msvc_abi/agent_bus.h"
#include "tools/msvc_abi/agent_interfaces.h"
#include "tools/msvc_abi/checks.h"
#include "tools/msvc_abi/freestanding.h"

namespace msvc_abi {
namespace {

bool FromCycle(const LogLine& line) {
  static const char kPrefix[] = ".\\reregist\\";
  return SameBytes(line.file, Length(kPrefix), kPrefix, Length(kPrefix));
}

}  // namespace

void CheckLine(const char* what, int index, unsigned level, const char* file, const wchar_t* text) {
  const LogLine line = LineAt(index);
  const bool ok = line.module == kModuleId && line.level == level && SameText(line.file, file) &&
                  SameText(line.text, text);
  // One verdict covers all four fields; they are compared singly only after a mismatch, to show
  // which one differs.
  if (!Check(ok, what)) {
    CheckNumber("  its module", line.module, kModuleId);
    CheckNumber("  its level", line.level, level);
    CheckBytes("  its file", line.file, Length(line.file), file);
    CheckWide("  its text", line.text, text);
  }
}

void CheckCycleLines(const wchar_t* const* expected, int count) {
  int seen = 0;
  for (int i = 0; i < LineCount(); ++i) {
    const LogLine line = LineAt(i);
    if (!FromCycle(line))
      continue;
    // Surplus lines are counted but not compared: with 2 expected and 3 seen, the final count
    // fails without reading past `expected`. A null array is therefore fine with a count of 0.
    if (seen < count) {
      CheckWide("cycle line", line.text, expected[seen]);
      CheckNumber("  at level", line.level, 0x10001);
    }
    ++seen;
  }
  CheckNumber("cycle lines", seen, count);
}

void CheckLogQueries() {
  CheckNumber("one log query before each line", LogQueries(), LineCount());
  CheckNumber("log queries for another module or level", StrayLogQueries(), 0);
}

int FindCycleLine(const wchar_t* text) {
  for (int i = 0; i < LineCount(); ++i) {
    const LogLine line = LineAt(i);
    if (FromCycle(line) && SameText(line.text, text))
      return i;
  }
  return -1;
}

}  // namespace msvc_abi
