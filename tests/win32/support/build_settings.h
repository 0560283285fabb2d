// The settings a Windows test program takes from its environment (where orvel-host, the examples and the
// test plug-ins are), which CTest sets for each test. Run by hand, with a --gtest_filter say, the program
// finds the same values in "<program>.settings" beside it, which the build writes; the environment wins,
// so the Windows test bundle's runner still places them where it copied the files.
#pragma once

#include <string>

namespace orvel::testing {

// The value of `name`: the environment's, else the build's settings file's, else "".
[[nodiscard]] std::string BuildSetting(const char* name);

}  // namespace orvel::testing
