// The platform's failures: the Windows function and error number of a library that cannot be loaded, read
// right after the failing call, and the system's message for a number in the system's own language (under
// Wine, code page 936: Chinese, 1252: English), without the line break the system ends it with.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/win32/support/under_wine.h"
#include "tools/host_support/whole_file.h"

namespace orvel::platform {
namespace {

std::u16string Utf16(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

std::wstring TempFolder() {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return folder;
}

TEST(PlatformErrors, ALibraryThatCannotBeLoadedNamesLoadLibraryExWAndItsNumber) {
  // The program runs once for each code page, in parallel, in one prefix: each writes its own file.
  const std::wstring notALibrary =
      TempFolder() + L"orvel-not-a-library-" + std::to_wstring(GetCurrentProcessId()) + L".dll";
  ASSERT_TRUE(sim::WriteWholeFile(notALibrary, "this is a text file, not a PE image\r\n"));
  const std::wstring missing = TempFolder() + L"orvel-no-such-library.dll";
  DeleteFileW(missing.c_str());

  const struct {
    const char* what;
    std::wstring path;
    Failure failure;
  } cases[] = {
      {"missing", missing, {"LoadLibraryExW", ERROR_MOD_NOT_FOUND}},
      {"not a library", notALibrary, {"LoadLibraryExW", ERROR_BAD_EXE_FORMAT}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    const Result<std::unique_ptr<Library>> library = SystemPlatform().OpenLibrary(Utf16(c.path));
    ASSERT_FALSE(library.ok());
    EXPECT_EQ(library.failure(), c.failure) << library.failure().function << " " << library.failure().code;
  }
  DeleteFileW(notALibrary.c_str());
}

// The system's own message for `code` in the system's language, less the line break it ends with.
std::u16string OwnSystemMessage(uint32_t code) {
  wchar_t text[512] = {};
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT), text, ARRAYSIZE(text), nullptr);
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n'))
    --length;
  return Utf16(std::wstring(text, length));
}

TEST(PlatformErrors, MessagesInTheSystemsLanguageWithoutTheLineBreak) {
  const bool chinese = GetACP() == 936;
  // Wine's message tables, pinned. Windows words them otherwise (ERROR_MOD_NOT_FOUND is "The specified
  // module could not be found." on Microsoft's System Error Codes page,
  // https://learn.microsoft.com/windows/win32/debug/system-error-codes--0-499-) and in the language of
  // its installation, so there each message is the system's own answer, which must be there.
  const bool wine = testing::RunsUnderWine();
  const struct {
    uint32_t code;
    std::u16string english;
    std::u16string chinese;
  } cases[] = {
      {ERROR_MOD_NOT_FOUND, u"Module not found.", u"找不到模块。"},
      {ERROR_PROC_NOT_FOUND, u"Procedure not found.", u"找不到过程。"},
      {ERROR_BAD_EXE_FORMAT, u"Bad EXE format for %1.", u"%1 的 EXE 格式无效。"},
      {ERROR_ACCESS_DENIED, u"Access denied.", u"访问被拒绝。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::u16string message = SystemPlatform().ErrorMessage(c.code);
    if (wine) {
      EXPECT_EQ(message, chinese ? c.chinese : c.english);
    } else {
      EXPECT_FALSE(message.empty());
      EXPECT_EQ(message, OwnSystemMessage(c.code));
    }
    EXPECT_EQ(message.find_first_of(u"\r\n"), std::u16string::npos);
  }
  EXPECT_EQ(SystemPlatform().ErrorMessage(0x2FFFFFFF), u"") << "a number the system has no message for";
}

}  // namespace
}  // namespace orvel::platform
