// The library and process interfaces' contracts: what loading by path, finding an export, the process
// walk, a process's session and its owner answer, and how each names a failure.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/contracts/contract_text.h"
#include "tests/contracts/contract_world.h"

namespace orvel::contracts {

// Compares what a platform answers about libraries and processes with facts the world supplies,
// each outcome read as the text "ok" or the failing function's name and code. Both functions take
// the successful calls first, where a failed ASSERT ends the function before the result is
// dereferenced. They then give paths and identifiers that must fail, so a model has to match the
// system's error as well as its success.
void CheckLibraries(ContractWorld& world) {
  platform::Platform& platform = world.Platform();
  const LibraryFacts facts = world.Libraries();

  const platform::Result<std::u16string> executable = platform.ExecutablePath();
  ASSERT_EQ(Outcome(executable), "ok");
  // The length is tested first, so indexing units 1 and 2 stays inside the string.
  EXPECT_TRUE(executable->size() > 3 && (*executable)[1] == u':' && (*executable)[2] == u'\\')
      << "the executable's path is fully qualified";

  platform::Result<std::unique_ptr<platform::Library>> library = platform.OpenLibrary(facts.withExport);
  ASSERT_EQ(Outcome(library), "ok");
  const platform::Result<void*> found = (*library)->FindExport(facts.exportName);
  EXPECT_EQ(Outcome(found), "ok");
  EXPECT_NE(found.value_or(nullptr), nullptr);
  EXPECT_EQ(Outcome((*library)->FindExport("NoSuchExportOfAnyLibrary")), "GetProcAddress 127");

  // A full path with no file behind it fails with the module-not-found code, unlike the 161 that
  // paths of the wrong form get below.
  EXPECT_EQ(Outcome(platform.OpenLibrary(facts.missing)), "LoadLibraryExW 126");
  // A path that is not fully qualified is refused before any search.
  for (const std::u16string relative :
       {u"kelmRegist.dll", u"vesk\\NAXGetUserDll.dll", u"\\rooted.dll", u"C:drive.dll"})
    EXPECT_EQ(Outcome(platform.OpenLibrary(relative)), "LoadLibraryExW 161")
        << std::string(relative.begin(), relative.end());
  if (facts.notALibrary)
    EXPECT_EQ(Outcome(platform.OpenLibrary(*facts.notALibrary)), "LoadLibraryExW 193");
}

void CheckProcesses(ContractWorld& world) {
  platform::Platform& platform = world.Platform();
  const ProcessFacts facts = world.Processes();

  const platform::Result<std::vector<platform::ProcessEntry>> snapshot = platform.ProcessSnapshot();
  ASSERT_EQ(Outcome(snapshot), "ok");
  const auto known = std::find_if(snapshot->begin(), snapshot->end(), [&](const platform::ProcessEntry& e) {
    return e.processId == facts.knownId;
  });
  // Must hold before `known` is dereferenced: find_if returns end() when no entry matches.
  ASSERT_NE(known, snapshot->end()) << "the walk lists the known process";
  EXPECT_TRUE(platform.EqualIgnoringCase(known->executableName, facts.knownName));
  EXPECT_TRUE(std::none_of(snapshot->begin(), snapshot->end(),
                           [&](const platform::ProcessEntry& e) { return e.processId == facts.unusedId; }));

  EXPECT_EQ(Outcome(platform.SessionOfProcess(facts.knownId)), "ok");
  const platform::Result<platform::AccountName> owner = platform.ProcessOwner(facts.knownId);
  ASSERT_EQ(Outcome(owner), "ok");
  EXPECT_FALSE(owner->name.empty());
  EXPECT_FALSE(owner->domain.empty());

  EXPECT_EQ(Outcome(platform.SessionOfProcess(facts.unusedId)), "ProcessIdToSessionId 87");
  // The owner lookup fails at its first step, opening the process, so that function is the one
  // named.
  EXPECT_EQ(Outcome(platform.ProcessOwner(facts.unusedId)), "OpenProcess 87");
}

}  // namespace orvel::contracts
