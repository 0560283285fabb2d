// A double of the agent's user-lookup library "NAXGetUserDll.dll" for tests and the host simulator.
//
// Scripted per call from the section [NAXGetUserDll] of "doubles.ini" in this DLL's folder (re-read on
// every call, so a test may change it between cycles):
//   number=TEXT          the employee number, written as system text (the ANSI code page)
//   number_hex=HEX       the number as raw bytes, two hexadecimal digits per byte (wins over number)
//   result=N             nax_get_current_user2's answer (default 0)
//   unterminated=1       the number's bytes repeated over all 512 bytes of the buffer, no terminating zero
//   delay_ms=N           the call blocks N ms after recording what it received, before writing
// Each call is recorded as raw bytes in "received\NAXGetUserDll-call-<n>.bin" beside the DLL, n counting
// from 1: the 512 bytes of the buffer as they were on entry.
//
// A build with NAX_WITHOUT_EXPORT is a library without any export.
#if !defined(NAX_WITHOUT_EXPORT)
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr size_t kBufferSize = 512;

std::wstring ModuleFolder() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ModuleFolder), &self);
  std::vector<wchar_t> path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
  std::wstring full(path.data(), length);
  const size_t slash = full.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash);
}

std::wstring Script(const wchar_t* key) {
  const std::wstring file = ModuleFolder() + L"\\doubles.ini";
  std::vector<wchar_t> value(4096, L'\0');
  GetPrivateProfileStringW(L"NAXGetUserDll", key, L"", value.data(), static_cast<DWORD>(value.size()),
                           file.c_str());
  return value.data();
}

long ScriptNumber(const wchar_t* key, long fallback) {
  const std::wstring value = Script(key);
  return value.empty() ? fallback : std::wcstol(value.c_str(), nullptr, 10);
}

std::string SystemText(const std::wstring& text) {
  if (text.empty())
    return {};
  const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

std::string FromHex(const std::wstring& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::wcstoul(hex.substr(i, 2).c_str(), nullptr, 16));
  return out;
}

std::string ScriptedNumber() {
  const std::wstring hex = Script(L"number_hex");
  return hex.empty() ? SystemText(Script(L"number")) : FromHex(hex);
}

std::mutex recordMutex;

void Record(const wchar_t* what, const void* data, size_t size) {
  std::lock_guard<std::mutex> lock(recordMutex);
  const std::wstring folder = ModuleFolder() + L"\\received";
  CreateDirectoryW(folder.c_str(), nullptr);
  for (int n = 1;; ++n) {
    const std::wstring path = folder + L"\\NAXGetUserDll-" + what + L"-" + std::to_wstring(n) + L".bin";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS)
        continue;
      return;
    }
    DWORD written = 0;
    if (size != 0)
      WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
    return;
  }
}

}  // namespace

extern "C" __declspec(dllexport) int32_t __cdecl nax_get_current_user2(char* buffer) {
  Record(L"call", buffer, kBufferSize);
  const long delayMs = ScriptNumber(L"delay_ms", 0);
  if (delayMs > 0)
    Sleep(static_cast<DWORD>(delayMs));

  const std::string number = ScriptedNumber();
  if (ScriptNumber(L"unterminated", 0) != 0 && !number.empty()) {
    for (size_t i = 0; i < kBufferSize; ++i)
      buffer[i] = number[i % number.size()];
  } else {
    // The library's contract: at most 512 bytes, terminator included.
    std::memcpy(buffer, number.data(), number.size() < kBufferSize ? number.size() : kBufferSize - 1);
  }
  return static_cast<int32_t>(ScriptNumber(L"result", 0));
}
#endif  // !NAX_WITHOUT_EXPORT
