// Whether a Windows test program runs under Wine rather than on Windows.
//
// Wine stands in for Windows in the win32 lane, yet where Microsoft's documentation (or Wine's own
// conformance tests, which Wine runs on Windows: todo_wine, broken() and win_skip mark the differences)
// says that Windows behaves otherwise, a test asks this and holds each side's documented behaviour, naming
// the reference beside the expectation. Nothing else is decided by it.
#pragma once

namespace orvel::testing {

// True when ntdll exports wine_get_version, which Wine's ntdll does and Windows' never has.
[[nodiscard]] bool RunsUnderWine();

}  // namespace orvel::testing
