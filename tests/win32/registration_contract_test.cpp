// The registration library's contract (tests/contracts/registration_exchanges.h) on the Windows platform,
// against the two DLL doubles: the MinGW-built one that orvel-host and the Windows tests load (scripted
// through its doubles.ini) and the MSVC-built one of the agent's own ABI (scripted through the control
// block this program exports, as the MSVC-mode host does). Each is copied into a folder of its own beside
// this program, which the plug-in's client loads it from.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "tests/contracts/registration_exchanges.h"
#include "tools/doubles/common/script_keys.h"
#include "tools/host_support/environment.h"
#include "tools/msvc_abi/double_control.h"

namespace {

msvc_abi::RegistrationControl msvcControl;

}  // namespace

// Where the MSVC-built double finds its script: an export of the process's executable.
extern "C" __declspec(dllexport) msvc_abi::RegistrationControl* __cdecl RegistrationDoubleControl() {
  return &msvcControl;
}

namespace orvel {
namespace {

using contract::RegistrationExchange;
using contract::RegistrationExchanges;
using contract::RegistrationScript;

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring full(path, length);
  return full.substr(0, full.find_last_of(L'\\'));
}

// A folder beside this program holding a copy of the double named by `variable` as "kelmRegist.dll".
std::wstring PlaceDouble(const wchar_t* variable, const wchar_t* folderName) {
  const std::wstring folder = ProgramFolder() + L"\\" + folderName;
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring source = sim::EnvironmentValue(variable);
  const std::wstring target = folder + L"\\kelmRegist.dll";
  if (source.empty() || !CopyFileW(source.c_str(), target.c_str(), FALSE))
    return {};
  return folder;
}

std::u16string Wide16(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

std::wstring Hex(const std::string& bytes) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring hex;
  for (const unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

void PlayThroughTheClient(const std::wstring& folder, const RegistrationExchange& exchange) {
  std::string problem;
  const contract::RegistrationSeen seen =
      contract::Exchange(platform::SystemPlatform(), Wide16(folder), problem);
  ASSERT_EQ(problem, "");
  for (const std::string& disagreement : contract::Disagreements(exchange, seen))
    ADD_FAILURE() << disagreement;
}

TEST(RegistrationContract, TheMinGWDoublePlaysEveryExchange) {
  const std::wstring folder = PlaceDouble(L"KELM_DOUBLE", L"mingw_double");
  ASSERT_FALSE(folder.empty()) << "cannot copy KELM_DOUBLE";
  const std::wstring script = folder + L"\\doubles.ini";
  namespace keys = doubles::registration;
  for (const RegistrationExchange& exchange : RegistrationExchanges()) {
    SCOPED_TRACE(exchange.name);
    const RegistrationScript& s = exchange.script;
    WritePrivateProfileStringW(keys::kSection, nullptr, nullptr, script.c_str());
    const auto set = [&](const wchar_t* key, const std::wstring& value) {
      ASSERT_TRUE(WritePrivateProfileStringW(keys::kSection, key, value.c_str(), script.c_str()));
    };
    set(keys::kCreateNull, s.interfaceNull ? L"1" : L"0");
    set(keys::kStatus, std::to_wstring(s.status));
    if (s.answer)
      set(keys::kAnswerHex, Hex(*s.answer));
    else
      set(keys::kAnswerNull, L"1");
    set(keys::kAccept, std::to_wstring(s.accept));
    set(keys::kDelayMs, std::to_wstring(s.delayMs));
    PlayThroughTheClient(folder, exchange);
  }
}

TEST(RegistrationContract, TheMSVCDoublePlaysEveryExchange) {
  const std::wstring folder = PlaceDouble(L"MSVC_KELM_DOUBLE", L"msvc_double");
  ASSERT_FALSE(folder.empty()) << "cannot copy MSVC_KELM_DOUBLE";
  for (const RegistrationExchange& exchange : RegistrationExchanges()) {
    SCOPED_TRACE(exchange.name);
    const RegistrationScript& s = exchange.script;
    std::memset(&msvcControl, 0, sizeof msvcControl);
    msvcControl.interfaceIsNull = s.interfaceNull ? 1 : 0;
    msvcControl.status = s.status;
    msvcControl.answerIsNull = s.answer ? 0 : 1;
    if (s.answer) {
      ASSERT_LT(s.answer->size(), sizeof msvcControl.answer);
      std::memcpy(msvcControl.answer, s.answer->data(), s.answer->size());
    }
    msvcControl.accept = s.accept;
    msvcControl.blockMs = static_cast<int>(s.delayMs);
    PlayThroughTheClient(folder, exchange);
  }
}

}  // namespace
}  // namespace orvel
