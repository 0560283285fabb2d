// --filter PATTERN: which tests of the bundle run. The pattern is globs separated by ':' (`*` any text,
// `?` one character); a name must match one of those without a leading '-' (when there are any) and none
// of those with one: "msvc_abi.*:example.*", "-*.C_UTF_8", "cycle_*:-cycle_core_test". Unlike
// GoogleTest's filters, a '-' inside a glob is part of it: the tests' names have dashes
// ("example.policy-change").
#pragma once

#include <string>

namespace orvel::wintest {

bool MatchesGlob(const std::string& name, const std::string& glob);
bool MatchesFilter(const std::string& name, const std::string& filter);

}  // namespace orvel::wintest
