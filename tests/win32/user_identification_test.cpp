// Identifying the user for real: Wine's desktop shell and the user-lookup library double, loaded from the
// "vesk" folder beside this test program (laid out by the build like an agent installation). The double's
// builds are named by NAX_DOUBLE and NAX_DOUBLE_NO_EXPORT; the tests put them in place one after another.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "reregist/user_identification.h"
#include "tests/native/support/capture_bus.h"
#include "tests/native/support/catalogue_text.h"
#include "tools/host_support/whole_file.h"

namespace orvel::reregist {
namespace {

using testing::Lead;
namespace catalogue = log_lines;

constexpr const char16_t* kLoading = catalogue::kLoadingUserLibrary.format();
constexpr const char16_t* kLookingUp = catalogue::kResolvingUserExport.format();

// The cause line after a failed load or look-up: the function, its number and the system's message.
std::u16string Cause(const char16_t* function, uint32_t code) {
  const std::string number = std::to_string(code);
  return Lead(catalogue::kFailureCause) + std::u16string(function) + u" " +
         std::u16string(number.begin(), number.end()) + u" " + platform::SystemPlatform().ErrorMessage(code);
}

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring full(path, length);
  return full.substr(0, full.rfind(L'\\'));
}

const std::wstring& Vesk() {
  static const std::wstring vesk = ProgramFolder() + L"\\vesk";
  return vesk;
}

std::wstring Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr)
    return {};
  return std::wstring(value, value + std::strlen(value));
}

void Script(const wchar_t* key, const wchar_t* value) {
  WritePrivateProfileStringW(L"NAXGetUserDll", key, value, (Vesk() + L"\\doubles.ini").c_str());
}

// The number of calls the double has recorded.
int RecordedCalls() {
  int calls = 0;
  while (GetFileAttributesW(
             (Vesk() + L"\\received\\NAXGetUserDll-call-" + std::to_wstring(calls + 1) + L".bin").c_str()) !=
         INVALID_FILE_ATTRIBUTES)
    ++calls;
  return calls;
}

// The bytes the double found in the buffer on its `n`th call.
std::string RecordedCall(int n) {
  return sim::ReadWholeFile(Vesk() + L"\\received\\NAXGetUserDll-call-" + std::to_wstring(n) + L".bin")
      .value_or(std::string());
}

// Puts the double's build named by `variable` into vesk\, or takes the library away for an empty name.
void PlaceLibrary(const char* variable) {
  const std::wstring target = Vesk() + L"\\NAXGetUserDll.dll";
  if (variable == nullptr) {
    ASSERT_TRUE(DeleteFileW(target.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND);
    return;
  }
  const std::wstring source = Environment(variable);
  ASSERT_FALSE(source.empty()) << variable << " names a build of the double";
  ASSERT_TRUE(CopyFileW(source.c_str(), target.c_str(), FALSE)) << GetLastError();
}

class EmployeeNumberOnDisk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CreateDirectoryW(Vesk().c_str(), nullptr);
    Script(L"number", nullptr);
  }
  // Only libraries held by test objects are loaded here: each is unloaded when its test ends.
  void SetUp() override { PlaceLibrary(nullptr); }

  platform::Platform& platform = platform::SystemPlatform();
  testing::CaptureBus bus;
};

TEST_F(EmployeeNumberOnDisk, RetriesUntilTheLibraryAndItsExportAreThere) {
  {
    UserLookupLibrary library;
    EXPECT_EQ(library.GetEmployeeNumber(platform, bus), std::nullopt);
    EXPECT_EQ(library.GetEmployeeNumber(platform, bus), std::nullopt);
    ASSERT_TRUE(sim::WriteWholeFile(Vesk() + L"\\NAXGetUserDll.dll", "no library\r\n"));
    EXPECT_EQ(library.GetEmployeeNumber(platform, bus), std::nullopt);
    PlaceLibrary("NAX_DOUBLE_NO_EXPORT");
    EXPECT_EQ(library.GetEmployeeNumber(platform, bus), std::nullopt);
    EXPECT_EQ(library.GetEmployeeNumber(platform, bus), std::nullopt);
    const std::u16string missing = Cause(u"LoadLibraryExW", ERROR_MOD_NOT_FOUND);
    const std::u16string noExport = Cause(u"GetProcAddress", ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(bus.Texts(),
              (std::vector<std::u16string>{kLoading, missing, kLoading, missing, kLoading,
                                           Cause(u"LoadLibraryExW", ERROR_BAD_EXE_FORMAT), kLoading,
                                           kLookingUp, noExport, kLookingUp, noExport}));
  }  // unloads the variant, so that the full double can take its place

  PlaceLibrary("NAX_DOUBLE");
  Script(L"number", L"E1001");
  Script(L"result", L"0");
  UserLookupLibrary library;
  const int callsBefore = RecordedCalls();
  EXPECT_EQ(library.GetEmployeeNumber(platform, bus), "E1001");
  EXPECT_EQ(RecordedCalls(), callsBefore + 1);
}

TEST_F(EmployeeNumberOnDisk, ReadsWhatTheLibraryWroteWhateverItAnswers) {
  PlaceLibrary("NAX_DOUBLE");
  UserLookupLibrary library;
  const struct {
    const wchar_t* number;
    const wchar_t* numberHex;
    const wchar_t* result;
    const wchar_t* unterminated;
    std::string expected;
  } cases[] = {
      {L"E1001", nullptr, L"-1", nullptr, "E1001"},
      {nullptr, nullptr, L"0", nullptr, ""},
      {nullptr, L"D5C5C8FD2D3432", L"1", nullptr, "\xD5\xC5\xC8\xFD-42"},
      {L"0123456789abcdef", nullptr, L"0", L"1",
       [] {
         std::string whole;
         while (whole.size() < kEmployeeNumberCapacity)
           whole += "0123456789abcdef";
         return whole;
       }()},
  };
  for (const auto& c : cases) {
    Script(L"number", c.number);
    Script(L"number_hex", c.numberHex);
    Script(L"result", c.result);
    Script(L"unterminated", c.unterminated);
    EXPECT_EQ(library.GetEmployeeNumber(platform, bus), c.expected) << (c.number ? c.number : c.numberHex);
  }
  Script(L"number", nullptr);
  Script(L"number_hex", nullptr);
  Script(L"unterminated", nullptr);
  EXPECT_EQ(library.GetEmployeeNumber(platform, bus), "");
  EXPECT_EQ(RecordedCall(RecordedCalls()), std::string(kEmployeeNumberCapacity, '\0'))
      << "the buffer is zero-filled before each call, even after one that filled it whole";
  EXPECT_EQ(bus.Texts(), (std::vector<std::u16string>{kLoading, kLookingUp})) << "loaded once";
}

// After the tests above: the process's library is never unloaded, so its file stays in place from here on.
TEST(ProcessUserLookupLibrary, TwoWorkersAtOnceShareOneLoad) {
  platform::Platform& platform = platform::SystemPlatform();
  PlaceLibrary("NAX_DOUBLE");
  Script(L"number", L"E3003");
  Script(L"delay_ms", L"200");
  const int callsBefore = RecordedCalls();
  testing::CaptureBus buses[2];
  std::optional<std::string> numbers[2];
  std::thread first([&] { numbers[0] = GetEmployeeNumber(platform, buses[0]); });
  std::thread second([&] { numbers[1] = GetEmployeeNumber(platform, buses[1]); });
  first.join();
  second.join();
  Script(L"delay_ms", nullptr);
  EXPECT_EQ(numbers[0], "E3003");
  EXPECT_EQ(numbers[1], "E3003");
  EXPECT_EQ(buses[0].CallCount() + buses[1].CallCount(), 2u) << "one load and one look-up between them";
  EXPECT_EQ(RecordedCalls(), callsBefore + 2);
  testing::CaptureBus later;
  EXPECT_EQ(GetEmployeeNumber(platform, later), "E3003");
  EXPECT_EQ(later.CallCount(), 0u);
}

std::string ExpectedConsoleUser() {
  wchar_t name[256] = {};
  DWORD length = ARRAYSIZE(name);
  if (!GetUserNameW(name, &length))
    return {};
  char system[512] = {};
  WideCharToMultiByte(CP_ACP, 0, name, -1, system, sizeof(system), nullptr, nullptr);
  return system;
}

TEST(ConsoleAccountOnWine, IsTheOwnerOfWinesExplorer) {
  // Wine's explorer.exe runs in console session 1 only while some process uses the desktop.
  ASSERT_NE(GetDesktopWindow(), nullptr);
  const std::string expected = ExpectedConsoleUser();
  ASSERT_FALSE(expected.empty());
  std::string name = "untouched";
  bool found = false;
  for (int attempt = 0; attempt < 100 && !found; ++attempt) {
    found = GetConsoleAccountName(platform::SystemPlatform(), name);
    if (!found)
      Sleep(100);
  }
  ASSERT_TRUE(found) << "no explorer.exe in console session " << WTSGetActiveConsoleSessionId();
  EXPECT_EQ(name, expected);
  EXPECT_EQ(name.find('\\'), std::string::npos);
}

}  // namespace
}  // namespace orvel::reregist
