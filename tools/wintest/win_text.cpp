#include "tools/wintest/win_text.h"

#include <windows.h>

#include <cstdio>

#include "platform/win32/unique_resource.h"

namespace orvel::wintest {
namespace {

using platform::win32::UniqueLocalMemory;

std::wstring ToWide(const std::string& text, UINT codePage, DWORD flags) {
  if (text.empty())
    return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
  if (length <= 0)
    return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), length);
  return wide;
}

void Write(DWORD which, const std::string& text) {
  const HANDLE handle = GetStdHandle(which);
  DWORD written = 0;
  for (size_t at = 0; handle != nullptr && handle != INVALID_HANDLE_VALUE && at < text.size();
       at += written) {
    if (!WriteFile(handle, text.data() + at, static_cast<DWORD>(text.size() - at), &written, nullptr) ||
        written == 0)
      return;
  }
}

}  // namespace

std::wstring Utf8ToWide(const std::string& text) {
  return ToWide(text, CP_UTF8, 0);
}

std::string WideToUtf8(const std::wstring& text) {
  if (text.empty())
    return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0)
    return {};
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string OutputAsUtf8(const std::string& bytes) {
  if (bytes.empty() || !ToWide(bytes, CP_UTF8, MB_ERR_INVALID_CHARS).empty())
    return bytes;
  return WideToUtf8(ToWide(bytes, CP_ACP, 0));
}

std::string SystemErrorText(unsigned long code) {
  UniqueLocalMemory buffer;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
  std::wstring message(length > 0 ? static_cast<const wchar_t*>(buffer.get()) : L"", length);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  char number[32];
  std::snprintf(number, sizeof number, "error %lu", code);
  return message.empty() ? number : WideToUtf8(message) + " (" + number + ")";
}

void WriteOut(const std::string& text) {
  Write(STD_OUTPUT_HANDLE, text);
}

void WriteErr(const std::string& text) {
  Write(STD_ERROR_HANDLE, text);
}

}  // namespace orvel::wintest
