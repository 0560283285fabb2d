#include <windows.h>

#include <cwchar>
#include <vector>

#include "platform/win32/last_error.h"
#include "platform/win32/win32_platform.h"

namespace orvel::platform::win32 {

Result<std::u16string> Win32Platform::ReadProfileString(const std::u16string& file,
                                                        const std::u16string& section,
                                                        const std::u16string& key,
                                                        uint32_t capacity) {
  if (capacity == 0)
    return std::u16string();
  std::vector<wchar_t> buffer(capacity, L'\0');
  // The function reports a missing file, section or key only through the error number, and leaves it
  // alone on success. A file whose folder is missing is a missing file too: Wine answers it with
  // ERROR_PATH_NOT_FOUND where the file alone is ERROR_FILE_NOT_FOUND.
  SetLastError(ERROR_SUCCESS);
  const DWORD length =
      GetPrivateProfileStringW(Wide(section), Wide(key), L"", buffer.data(), capacity, Wide(file));
  if (length == 0) {
    const Failure failure = LastError("GetPrivateProfileStringW");
    if (failure.code != ERROR_SUCCESS && failure.code != ERROR_FILE_NOT_FOUND &&
        failure.code != ERROR_PATH_NOT_FOUND)
      return failure;
  }
  return FromWideBuffer(buffer.data(), length < capacity ? length : capacity - 1);
}

Result<void> Win32Platform::WriteProfileString(const std::u16string& file,
                                               const std::u16string& section,
                                               const std::u16string& key,
                                               const std::u16string& value) {
  if (!WritePrivateProfileStringW(Wide(section), Wide(key), Wide(value), Wide(file)))
    return LastError("WritePrivateProfileStringW");
  return {};
}

Result<void> Win32Platform::WriteProfileSection(const std::u16string& file,
                                                const std::u16string& section,
                                                const std::vector<ProfileEntry>& entries) {
  // "key=value" strings, each ended by a zero, and one more zero after the last.
  std::u16string lines;
  for (const ProfileEntry& entry : entries) {
    lines += entry.key;
    lines += u'=';
    lines += entry.value;
    lines += u'\0';
  }
  lines += u'\0';
  if (!WritePrivateProfileSectionW(Wide(section), Wide(lines), Wide(file)))
    return LastError("WritePrivateProfileSectionW");
  return {};
}

Result<void> Win32Platform::RemoveProfileSection(const std::u16string& file, const std::u16string& section) {
  if (!WritePrivateProfileStringW(Wide(section), nullptr, nullptr, Wide(file)))
    return LastError("WritePrivateProfileStringW");
  return {};
}

Result<std::vector<std::u16string>> Win32Platform::ProfileSectionNames(const std::u16string& file) {
  // The names come as zero-ended strings after one another; a buffer too small is answered with its size
  // less two, so it grows until the answer is shorter than that.
  constexpr DWORD kLargestBuffer = 1u << 20;
  for (DWORD capacity = 1024; capacity <= kLargestBuffer; capacity *= 2) {
    std::vector<wchar_t> buffer(capacity, L'\0');
    const DWORD length = GetPrivateProfileSectionNamesW(buffer.data(), capacity, Wide(file));
    if (length + 2 == capacity)
      continue;
    std::vector<std::u16string> names;
    for (size_t start = 0; start < length;) {
      const std::u16string name =
          FromWideBuffer(buffer.data() + start, wcsnlen(buffer.data() + start, length - start));
      names.push_back(name);
      start += name.size() + 1;
    }
    return names;
  }
  return Failure{"GetPrivateProfileSectionNamesW", ERROR_INSUFFICIENT_BUFFER};
}

}  // namespace orvel::platform::win32
