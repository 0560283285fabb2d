#include "tools/doubles/common/double_script.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace orvel::doubles {

std::wstring ModuleFolder() {
  HMODULE self = nullptr;
  // Looking the module up by an address inside it finds this DLL rather than the host program; the
  // unchanged reference count leaves nothing to release.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ModuleFolder), &self);
  std::vector<wchar_t> path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
  const std::wstring full(path.data(), length);
  const size_t slash = full.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash);
}

std::wstring ScriptText(const wchar_t* section, const wchar_t* key) {
  const std::wstring file = ModuleFolder() + L"\\doubles.ini";
  // The profile functions give no length: a value that fills the buffer up to its last unit may have been
  // cut, so it is read again into one twice the size until it fits.
  for (size_t capacity = 1 << 12;; capacity *= 2) {
    std::vector<wchar_t> value(capacity, L'\0');
    const DWORD length = GetPrivateProfileStringW(section, key, L"", value.data(),
                                                  static_cast<DWORD>(value.size()), file.c_str());
    if (length + 1 < capacity || capacity >= (size_t{1} << 30))
      return std::wstring(value.data(), length);
  }
}

long ScriptNumber(const wchar_t* section, const wchar_t* key, long fallback) {
  const std::wstring value = ScriptText(section, key);
  // Text that does not start with a number gives 0, not the fallback.
  return value.empty() ? fallback : std::wcstol(value.c_str(), nullptr, 10);
}

std::string FromHex(const std::wstring& hex) {
  std::string out;
  // "4a0D" gives the bytes 4A and 0D; an odd last digit is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::wcstoul(hex.substr(i, 2).c_str(), nullptr, 16));
  return out;
}

std::string InCodePage(const std::wstring& text, UINT codePage) {
  if (text.empty())
    return {};
  const int length = static_cast<int>(text.size());
  // With an explicit length the measured size includes no terminating zero, so it is exactly the
  // string's size.
  const int size = WideCharToMultiByte(codePage, 0, text.c_str(), length, nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(codePage, 0, text.c_str(), length, out.data(), size, nullptr, nullptr);
  return out;
}

void Record(const wchar_t* doubleName, const wchar_t* what, const void* data, size_t size) {
  static std::mutex recordMutex;
  std::lock_guard<std::mutex> lock(recordMutex);
  const std::wstring folder = ModuleFolder() + L"\\received";
  CreateDirectoryW(folder.c_str(), nullptr);
  for (int n = 1;; ++n) {
    const std::wstring path = folder + L"\\" + doubleName + L"-" + what + L"-" + std::to_wstring(n) + L".bin";
    // CREATE_NEW fails when the file exists, so testing and claiming a number are one step and no
    // earlier record is overwritten. Any other error ends the attempt without a record.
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

}  // namespace orvel::doubles
