#include <windows.h>

#include "platform/win32/unique_resource.h"
#include "platform/win32/win32_platform.h"

namespace orvel::platform::win32 {
namespace {

class Win32Library final : public Library {
 public:
  explicit Win32Library(UniqueModule module) : module_(std::move(module)) {}
  void* FindExport(const char* name) const override {
    return reinterpret_cast<void*>(GetProcAddress(module_.get(), name));
  }

 private:
  UniqueModule module_;
};

// "C:\..." or "\\server\...": LOAD_WITH_ALTERED_SEARCH_PATH is defined for such paths only.
bool IsFullyQualified(const std::u16string& path) {
  if (path.size() >= 3 && path[1] == u':' && path[2] == u'\\')
    return true;
  return path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\';
}

}  // namespace

std::u16string Win32Platform::ExecutablePath() {
  wchar_t buffer[520] = {};
  const DWORD length = GetModuleFileNameW(nullptr, buffer, ARRAYSIZE(buffer));
  if (length == 0)
    return {};
  return FromWideBuffer(buffer, length < ARRAYSIZE(buffer) ? length : ARRAYSIZE(buffer) - 1);
}

void Win32Platform::ChangeCurrentDirectory(const std::u16string& directory) {
  SetCurrentDirectoryW(Wide(directory));
}

std::unique_ptr<Library> Win32Platform::OpenLibrary(const std::u16string& path) {
  // With the altered search path a library's own dependencies are found in its folder.
  const DWORD flags = IsFullyQualified(path) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
  UniqueModule module(LoadLibraryExW(Wide(path), nullptr, flags));
  if (!module)
    return nullptr;
  return std::make_unique<Win32Library>(std::move(module));
}

}  // namespace orvel::platform::win32
