// The unwind tables of orvel.dll (its start file, startup/crtbegin.c): the probe build registers them with
// the module's own unwinder as the record the start file gives it, the unwinder keeps within that record's
// room (a toolchain whose record has outgrown it writes into the guard words after it, and fails here
// rather than in the field), and deregistration takes back that same record, after which the module's code
// has no tables any more.
#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>

#include "tests/win32/unwind_probe.h"
#include "tools/host_support/environment.h"

namespace orvel {
namespace {

TEST(UnwindRegistration, TheModulesTablesAreRegisteredAndDeregisteredAsItsOwnRecord) {
  const std::wstring dll = sim::EnvironmentValue(L"ORVEL_DLL");
  HMODULE module = LoadLibraryW(dll.c_str());
  ASSERT_NE(module, nullptr) << "cannot load ORVEL_DLL, error " << GetLastError();
  const auto probe = reinterpret_cast<OrvelProbeUnwindRegistrationFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "OrvelProbeUnwindRegistration")));
  ASSERT_NE(probe, nullptr) << "ORVEL_DLL is not the test build with probes";

  OrvelUnwindReport report{};
  probe(&report);
  std::cout << "[ unwind   ] the unwinder's record uses " << report.recordWordsInUse << " of "
            << report.recordWords << " words\n";
  EXPECT_EQ(report.foundWhileRegistered, 1) << "the module's own unwinder has no tables for its code";
  EXPECT_GT(report.recordWordsInUse, 0) << "the unwinder wrote nothing into the record it was given";
  EXPECT_EQ(report.guardWordsChangedWhileRegistered, 0)
      << "the unwinder's record has outgrown the " << report.recordWords << " words the start file gives it";
  EXPECT_EQ(report.deregisteredAsTheRecord, 1) << "deregistration handed back another record";
  EXPECT_EQ(report.foundAfterDeregistration, 0) << "the tables are still found after deregistration";
  EXPECT_EQ(report.foundAfterRegisteringAgain, 1);
  EXPECT_EQ(report.guardWordsChangedAtTheEnd, 0);
  // The exit list's deregistration runs as the module goes.
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
}  // namespace orvel
