// The platform interface's contract cases against the Windows platform, the one the plug-in ships with:
// what its models in the native lane must answer too (tests/native/platform_contract_test.cpp). CTest runs
// it under each code page with TZ=PST8PDT, and once more with TZ=CST-8 for the clock in China's time.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/win32/unique_resource.h"
#include "tests/contracts/contract_world.h"

namespace orvel::contracts {
namespace {

using platform::win32::UniqueFileHandle;

std::u16string FromWide(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

std::wstring ToWide(const std::u16string& text) {
  return std::wstring(text.begin(), text.end());
}

void WriteBytes(const std::u16string& path, const std::string& bytes) {
  UniqueFileHandle file(CreateFileW(ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file) << "error " << GetLastError();
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_EQ(written, bytes.size());
}

std::string Ascii(const std::u16string& text) {
  std::string ascii;
  for (const char16_t c : text) {
    EXPECT_LT(c, 0x80) << "a seeded file holds ASCII only";
    ascii += static_cast<char>(c);
  }
  return ascii;
}

class Win32World final : public ContractWorld {
 public:
  Win32World() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    folder_ = FromWide(temp) + u"orvel-contract-" + FromWide(std::to_wstring(GetCurrentProcessId()));
    CreateDirectoryW(ToWide(folder_).c_str(), nullptr);
  }
  platform::Platform& Platform() override { return platform::SystemPlatform(); }
  // Every case has a file of its own: the profile functions keep a file they read in a cache of the
  // process, which a file written behind their back would not refresh.
  std::u16string NewProfilePath() override { return folder_ + u"\\case" + Number() + u".ini"; }
  std::u16string PathBelowMissingFolder() override {
    return folder_ + u"\\missing\\case" + Number() + u".ini";
  }
  void SeedProfile(const std::u16string& file, const std::vector<SeedSection>& sections) override {
    std::string text;
    for (const SeedSection& section : sections) {
      text += "[" + Ascii(section.name) + "]\r\n";
      for (const auto& [key, value] : section.lines)
        text += Ascii(key) + "=" + Ascii(value) + "\r\n";
    }
    WriteBytes(file, text);
  }
  bool MakeReadOnly(const std::u16string& file) override {
    if (!SetFileAttributesW(ToWide(file).c_str(), FILE_ATTRIBUTE_READONLY))
      return false;
    UniqueFileHandle writable(CreateFileW(ToWide(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    return !writable;
  }
  LibraryFacts Libraries() override {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::u16string notALibrary = folder_ + u"\\readme.dll";
    WriteBytes(notALibrary, "This file is text, not a library.\r\n");
    return {FromWide(system) + u"\\kernel32.dll", "GetProcAddress", folder_ + u"\\none.dll", notALibrary};
  }
  ProcessFacts Processes() override {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring whole(path);
    // Identifiers are multiples of four that Windows hands out from the bottom up.
    return {GetCurrentProcessId(), FromWide(whole.substr(whole.rfind(L'\\') + 1)), 0x7FFFFFFC};
  }

 private:
  std::u16string Number() { return FromWide(std::to_wstring(++files_)); }
  std::u16string folder_;
  int files_ = 0;
};

std::string TimeZone() {
  const char* zone = std::getenv("TZ");
  return zone == nullptr ? "" : zone;
}

TEST(Win32PlatformContract, Profiles) {
  Win32World world;
  CheckProfiles(world);
}

TEST(Win32PlatformContract, LibrariesAndProcesses) {
  Win32World world;
  CheckLibraries(world);
  CheckProcesses(world);
}

TEST(Win32PlatformContract, TextInTheSystemCodePage) {
  CheckText(platform::SystemPlatform(), GetACP());
}

TEST(Win32PlatformContract, ClockInPacificTime) {
  ASSERT_EQ(TimeZone(), "PST8PDT");
  CheckClockInPacificTime(platform::SystemPlatform());
}

TEST(Win32PlatformContract, ClockInChinaTime) {
  ASSERT_EQ(TimeZone(), "CST-8");
  CheckClockInChinaTime(platform::SystemPlatform());
}

TEST(Win32PlatformContract, ThreadsAndDiagnostics) {
  CheckThreads(platform::SystemPlatform());
  CheckDiagnostics(platform::SystemPlatform());
}

}  // namespace
}  // namespace orvel::contracts
