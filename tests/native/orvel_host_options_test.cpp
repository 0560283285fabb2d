// orvel-host's command line: the options read or named in the error, and a usage text that names each.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/orvel_host/options.h"
#include "tools/orvel_host/wide_text.h"

namespace orvel::sim {
namespace {

// Gives argument lists to ParseOptions and checks what comes back: either the scenarios read, or
// no options and a message in the error string. One long list then sets many options at once, and
// a last one shows help winning. The second test takes OptionNames as its list and looks up each
// name in kUsage, so an option listed there but missing from the usage text fails here.
TEST(OrvelHostCommandLine, OptionsAreReadOrNamedInTheError) {
  struct Case {
    std::vector<std::wstring> arguments;
    const char* error;  // null: the options are read
    std::vector<std::wstring> scenarios;
  };
  const Case cases[] = {
      {{L"--json", L"a.ini", L"--stable", L"suite"}, nullptr, {L"a.ini", L"suite"}},
      {{L"/tmp/a.ini", L"\\\\server\\b.ini", L"场景 一.ini"},
       nullptr,
       {L"/tmp/a.ini", L"\\\\server\\b.ini", L"场景 一.ini"}},
      {{L"--version"}, nullptr, {}},
      {{L"--layout"}, "--layout needs a value", {}},
      {{L"a.ini", L"--plugin"}, "--plugin needs a value", {}},
      {{L"--jsn", L"a.ini"}, "unknown option --jsn", {}},
      {{L"a.ini", L"-x"}, "unknown option -x", {}},
      {{L"--codepage", L"5", L"a.ini"}, "--codepage takes 936 or 1252, not 5", {}},
      {{}, "no scenario file given", {}},
      {{L"--stable"}, "no scenario file given", {}},
      {{L"--keep-record", L"a.ini"}, "--keep-record needs --layout DIR", {}},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<Options> options = ParseOptions(c.arguments, error);
    // front() on an empty list is undefined, so the case without arguments gets a label of its
    // own.
    const std::string shown = c.arguments.empty() ? "(none)" : WideToUtf8(c.arguments.front());
    if (c.error != nullptr) {
      EXPECT_FALSE(options) << shown;
      // The expected text is only a part of the message, so wording around it may change without
      // failing the case.
      EXPECT_NE(error.find(c.error), std::string::npos) << shown << ": " << error;
      continue;
    }
    ASSERT_TRUE(options) << shown << ": " << error;
    EXPECT_EQ(options->scenarios, c.scenarios) << shown;
  }
  std::string error;
  const std::optional<Options> all =
      ParseOptions({L"--codepage", L"1252", L"--layout", L"D:\\a b", L"--plugin", L"p.dll", L"--keep-record",
                    L"--pretty", L"--sources", L"--keep", L"x.ini"},
                   error);
  ASSERT_TRUE(all) << error;
  EXPECT_EQ(all->codePage, 1252u);
  EXPECT_EQ(all->layout, L"D:\\a b");
  EXPECT_EQ(all->plugin, L"p.dll");
  EXPECT_TRUE(all->keepRecord && all->pretty && all->sources && all->keep);
  EXPECT_FALSE(all->json || all->stable || all->help);
  // The unknown --jsn stands first, yet the call must succeed: an unknown option may not end the
  // reading before -h is found.
  const std::optional<Options> help = ParseOptions({L"--jsn", L"-h"}, error);
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->help) << "help wins over what else is wrong";
}

// The usage text is written by hand for people: each option the command line takes is in it.
TEST(OrvelHostCommandLine, TheUsageNamesEveryOption) {
  const std::vector<std::string> names = OptionNames();
  // An empty list would let the loop below pass without checking a single name.
  EXPECT_GE(names.size(), 10u);
  // Two spaces before the name and one after it make the match an entry of its own: without the
  // closing space, --keep would be found inside --keep-record.
  for (const std::string& name : names)
    EXPECT_NE(std::string(kUsage).find("  " + name + " "), std::string::npos) << name;
  EXPECT_EQ(std::string(kUsage).find("--in-layout"), std::string::npos) << "between the two copies only";
}

}  // namespace
}  // namespace orvel::sim
