// --filter PATTERN: which tests of the bundle run. The pattern is GoogleTest's form: globs separated by
// ':' (`*` any text, `?` one character) that a name must match one of, then optionally '-' and globs that
// it must match none of ("msvc_abi.*:example.*", "*-*.C_UTF_8", "-stress_test").
#pragma once

#include <string>

namespace orvel::wintest {

bool MatchesGlob(const std::string& name, const std::string& glob);
bool MatchesFilter(const std::string& name, const std::string& filter);

}  // namespace orvel::wintest
