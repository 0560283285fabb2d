// Where the Windows platform searches an agent library's own dependencies: a probe library that imports
// from a second one is loaded by full path while the second lies in one place at a time. Beside the probe
// and beside this program (which plays the agent's executable) it is found; in the current directory and
// in a folder on PATH it is not, though the loader's older flag finds it there. Each of the platform's two
// ways of searching is run on the same places. The probe's builds are
// named by SEARCH_PROBE and SEARCH_DEPENDENCY.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/win32/win32_platform.h"

namespace orvel {
namespace {

constexpr wchar_t kProbe[] = L"orvel_search_probe.dll";
constexpr wchar_t kDependency[] = L"orvel_search_dependency.dll";

std::wstring Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::wstring() : std::wstring(value, value + std::strlen(value));
}

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  const std::wstring full(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
  return full.substr(0, full.rfind(L'\\'));
}

std::u16string Utf16(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

class LibrarySearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const std::wstring& folder : {Lib(), CurrentDirectory(), OnPath()})
      CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(Environment("SEARCH_PROBE").c_str(), (Lib() + L"\\" + kProbe).c_str(), FALSE))
        << "SEARCH_PROBE names the probe library: " << GetLastError();
  }

  void SetUp() override { Clear(); }
  // No copy of the dependency anywhere, the current directory and PATH as the cases expect them.
  static void Clear() {
    for (const std::wstring& folder : {ProgramFolder(), Lib(), CurrentDirectory(), OnPath()})
      DeleteFileW((folder + L"\\" + kDependency).c_str());
    ASSERT_TRUE(SetCurrentDirectoryW(CurrentDirectory().c_str()));
    wchar_t path[32768] = {};
    GetEnvironmentVariableW(L"PATH", path, ARRAYSIZE(path));
    ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", (OnPath() + L";" + path).c_str()));
  }
  void TearDown() override {
    EXPECT_EQ(GetModuleHandleW(kDependency), nullptr) << "every case leaves the dependency unloaded";
  }

  static std::wstring Lib() { return ProgramFolder() + L"\\lib"; }
  static std::wstring CurrentDirectory() { return ProgramFolder() + L"\\cwd"; }
  static std::wstring OnPath() { return ProgramFolder() + L"\\onpath"; }
  static std::wstring ProbePath() { return Lib() + L"\\" + kProbe; }

  static void PlaceDependency(const std::wstring& folder) {
    ASSERT_TRUE(
        CopyFileW(Environment("SEARCH_DEPENDENCY").c_str(), (folder + L"\\" + kDependency).c_str(), FALSE))
        << "SEARCH_DEPENDENCY names the probe's dependency: " << GetLastError();
  }
};

TEST_F(LibrarySearch, FindsADependencyBesideTheLibraryOrTheExecutableOnly) {
  const struct {
    const char* what;
    std::wstring folder;
    bool found;
  } cases[] = {
      {"beside the library", Lib(), true},
      {"beside the host's executable", ProgramFolder(), true},
      {"in the current directory", CurrentDirectory(), false},
      {"in a folder on PATH", OnPath(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    PlaceDependency(c.folder);
    platform::Result<std::unique_ptr<platform::Library>> probe =
        platform::SystemPlatform().OpenLibrary(Utf16(ProbePath()));
    if (!c.found) {
      // The library is there, its dependency is not where the search looks.
      EXPECT_EQ(probe.failure(), (platform::Failure{"LoadLibraryExW", ERROR_MOD_NOT_FOUND}));
      // The older flag does find it there: the place is reachable, only the search leaves it out.
      HMODULE older = LoadLibraryExW(ProbePath().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
      EXPECT_NE(older, nullptr) << GetLastError();
      if (older != nullptr)
        FreeLibrary(older);
      continue;
    }
    ASSERT_TRUE(probe.ok()) << probe.failure().code;
    const auto call =
        reinterpret_cast<int(__cdecl*)()>((*probe)->FindExport("SearchProbe").value_or(nullptr));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call(), 42);
    EXPECT_EQ((*probe)->FindExport("NoSuchExport").failure(),
              (platform::Failure{"GetProcAddress", ERROR_PROC_NOT_FOUND}));
  }
}

TEST_F(LibrarySearch, APathThatIsNotFullyQualifiedIsNotLoaded) {
  // What an unknown agent folder would make of a library path: a bare name, or one from the drive's root.
  PlaceDependency(Lib());
  ASSERT_TRUE(SetCurrentDirectoryW(Lib().c_str()));
  for (const std::u16string& path : {Utf16(kProbe), u"\\" + Utf16(kProbe)}) {
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    EXPECT_EQ(platform::SystemPlatform().OpenLibrary(path).failure(),
              (platform::Failure{"LoadLibraryExW", ERROR_BAD_PATHNAME}));
  }
  HMODULE byName = LoadLibraryExW(kProbe, nullptr, 0);
  EXPECT_NE(byName, nullptr) << "the bare name does load from the current directory";
  if (byName != nullptr)
    FreeLibrary(byName);
}

// Each way of searching, as the platform chooses it: the flags where the system knows them, the older
// flag where it does not. Both run here whatever the system offers, so either branch is seen to load
// what it should and leave out what it should.
TEST_F(LibrarySearch, EachWayOfSearchingLooksWhereItShould) {
  using platform::win32::LibrarySearch;
  const struct {
    const char* what;
    std::wstring folder;
    bool foundBesideAndSystem;
    bool foundAlteredSearchPath;
  } cases[] = {
      {"beside the library", Lib(), true, true},
      // The altered search path puts the library's folder where the executable's would be.
      {"beside the host's executable", ProgramFolder(), true, false},
      {"in the current directory", CurrentDirectory(), false, true},
      {"in a folder on PATH", OnPath(), false, true},
  };
  for (const LibrarySearch search : {LibrarySearch::kBesideAndSystem, LibrarySearch::kAlteredSearchPath}) {
    platform::win32::Win32Platform platform(search);
    for (const auto& c : cases) {
      const bool found =
          search == LibrarySearch::kBesideAndSystem ? c.foundBesideAndSystem : c.foundAlteredSearchPath;
      SCOPED_TRACE(std::string(c.what) +
                   (search == LibrarySearch::kBesideAndSystem ? ", search flags" : ", altered search path"));
      Clear();
      PlaceDependency(c.folder);
      platform::Result<std::unique_ptr<platform::Library>> probe = platform.OpenLibrary(Utf16(ProbePath()));
      if (!found) {
        EXPECT_EQ(probe.failure(), (platform::Failure{"LoadLibraryExW", ERROR_MOD_NOT_FOUND}));
        continue;
      }
      ASSERT_TRUE(probe.ok()) << probe.failure().code;
      const auto call =
          reinterpret_cast<int(__cdecl*)()>((*probe)->FindExport("SearchProbe").value_or(nullptr));
      ASSERT_NE(call, nullptr);
      EXPECT_EQ(call(), 42);
    }
  }
}

// The system's choice follows kernel32's exports, as Microsoft's LoadLibraryExW page says to find out
// whether the LOAD_LIBRARY_SEARCH flags are there
// (https://learn.microsoft.com/windows/win32/api/libloaderapi/nf-libloaderapi-loadlibraryexw): Wine 8
// and every Windows from 8 on export AddDllDirectory; Windows 7 and Server 2008 R2 only with KB2533623.
TEST(SystemLibrarySearch, FollowsWhetherKernel32ExportsAddDllDirectory) {
  using platform::win32::LibrarySearch;
  const bool exported = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "AddDllDirectory") != nullptr;
  EXPECT_EQ(platform::win32::SystemLibrarySearch(),
            exported ? LibrarySearch::kBesideAndSystem : LibrarySearch::kAlteredSearchPath);
}

}  // namespace
}  // namespace orvel
