#include "tools/orvel_host/win_text.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/unique_resource.h"

namespace orvel::sim {
namespace {

std::wstring MultiByteToWideText(const std::string& text, UINT codePage) {
  // The system call treats a length of 0 as an error, so empty text is answered here.
  if (text.empty())
    return {};
  // Passing the length explicitly keeps zero bytes inside the text and adds no terminator to the
  // result. With flags 0, an ill-formed UTF-8 sequence is replaced and does not fail the call.
  const int size = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(size > 0 ? size : 0, L'\0');
  if (size > 0)
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

void WriteHandle(DWORD which, const std::string& text) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
    return;
  size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1 << 16));
    // A write may take only part of the chunk, so the loop advances by what was written; stopping
    // at 0 keeps it from spinning forever.
    if (!WriteFile(handle, text.data() + done, chunk, &written, nullptr) || written == 0)
      return;
    done += written;
  }
}

}  // namespace

std::string SystemToUtf8(const std::string& text) {
  return CodePageToUtf8(text, CP_ACP);
}

std::string CodePageToUtf8(const std::string& text, unsigned int codePage) {
  return WideToUtf8(MultiByteToWideText(text, codePage));
}

std::string Utf8ToCodePage(const std::string& text, unsigned int codePage) {
  const std::wstring wide = Utf8ToWideReplacing(text);
  if (wide.empty())
    return {};
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size : 0, '\0');
  if (size > 0)
    WideCharToMultiByte(codePage, 0, wide.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool MakeFolders(const std::wstring& path) {
  if (path.empty())
    return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // An existing path settles the answer at once: true for a folder, false for a file in its place.
  if (attributes != INVALID_FILE_ATTRIBUTES)
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const std::wstring parent = FolderOf(path);
  // Recursion stops at a drive such as "C:", so "C:\a\b" makes "C:\a" and then "C:\a\b". The
  // parent's result is ignored, because the creation below fails anyway if the parent is missing.
  if (!parent.empty() && parent != path && parent.back() != L':')
    MakeFolders(parent);
  // Another process may create the folder after the check above, which counts as success.
  return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t last = path.find_last_of(L'\\');
  // "C:\a\b.dll" gives "C:\a".
  return last == std::wstring::npos ? std::wstring() : path.substr(0, last);
}

std::wstring FullPath(const std::wstring& path) {
  std::wstring windows = path;
  for (wchar_t& c : windows)
    if (c == L'/')
      c = L'\\';
  // Without a buffer the call returns the size including the terminator, while a successful second
  // call returns the length without it. Hence `length < size` means success; otherwise the result
  // is emptied and the path with its slashes turned is returned.
  const DWORD size = GetFullPathNameW(windows.c_str(), 0, nullptr, nullptr);
  if (size == 0)
    return windows;
  std::wstring out(size, L'\0');
  const DWORD length = GetFullPathNameW(windows.c_str(), size, out.data(), nullptr);
  out.resize(length < size ? length : 0);
  return out.empty() ? windows : out;
}

std::wstring OwnExecutable() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // Cuts the buffer to the length reported, which is 0 on failure and so gives an empty path.
  path.resize(length);
  return path;
}

std::string SystemErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  // The system allocates the message, which is why LocalFree follows; on failure the pointer stays
  // null, which LocalFree accepts. Inserts are ignored because no arguments are supplied for
  // placeholders such as %1.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
  LocalFree(text);
  // System messages usually end in a line break, which would split the one-line result.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  return "error " + std::to_string(code) + (message.empty() ? "" : " (" + WideToUtf8(message) + ")");
}

void WriteOut(const std::string& text) {
  WriteHandle(STD_OUTPUT_HANDLE, text);
}

void WriteErr(const std::string& text) {
  WriteHandle(STD_ERROR_HANDLE, text);
}

}  // namespace orvel::sim
