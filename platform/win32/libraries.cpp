#include <windows.h>

#include "platform/whole_path.h"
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

// A library's dependencies are searched in its own folder, the host executable's folder (the agent's, so
// a library in vesk\ that needs one of the agent's own DLLs still loads) and System32: never in the host's
// current directory or on PATH, where anyone may have put a DLL of the same name.
constexpr DWORD kSearchBesideAndSystem =
    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

// "C:\..." or "\\server\...": both ways of searching a library's dependencies are defined for such paths
// only.
bool IsFullyQualified(const std::u16string& path) {
  if (path.size() >= 3 && path[1] == u':' && path[2] == u'\\')
    return true;
  return path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\';
}

}  // namespace

std::u16string Win32Platform::ExecutablePath() {
  const std::optional<std::u16string> path = ReadWholePath([](char16_t* buffer, uint32_t capacity) {
    return static_cast<uint32_t>(GetModuleFileNameW(nullptr, Wide(buffer), capacity));
  });
  return path.value_or(std::u16string());
}

void Win32Platform::ChangeCurrentDirectory(const std::u16string& directory) {
  SetCurrentDirectoryW(Wide(directory));
}

std::unique_ptr<Library> Win32Platform::OpenLibrary(const std::u16string& path) {
  // A path made from an unknown agent folder is relative; nothing is searched for it.
  if (!IsFullyQualified(path))
    return nullptr;
  UniqueModule module(LoadLibraryExW(Wide(path), nullptr, kSearchBesideAndSystem));
  // Windows 7 without its loader update does not know these flags and refuses them. The altered search
  // path still looks in the library's folder first there, but then also in the current directory and on
  // PATH, and not in the executable's folder.
  if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
    module.reset(LoadLibraryExW(Wide(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!module)
    return nullptr;
  return std::make_unique<Win32Library>(std::move(module));
}

}  // namespace orvel::platform::win32
