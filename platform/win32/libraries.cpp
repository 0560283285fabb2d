#include <windows.h>

#include "platform/path_rules.h"
#include "platform/whole_path.h"
#include "platform/win32/last_error.h"
#include "platform/win32/unique_resource.h"
#include "platform/win32/win32_platform.h"

namespace orvel::platform::win32 {
namespace {

class Win32Library final : public Library {
 public:
  explicit Win32Library(UniqueModule module) : module_(std::move(module)) {}
  Result<void*> FindExport(const char* name) const override {
    const FARPROC address = GetProcAddress(module_.get(), name);
    if (address == nullptr)
      return LastError("GetProcAddress");
    return reinterpret_cast<void*>(address);
  }

 private:
  UniqueModule module_;
};

// A library's dependencies are searched in its own folder, the host executable's folder (the agent's, so
// a library in vesk\ that needs one of the agent's own DLLs still loads) and System32: never in the host's
// current directory or on PATH, where anyone may have put a DLL of the same name.
constexpr DWORD kSearchBesideAndSystem =
    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

}  // namespace

Result<std::u16string> Win32Platform::ExecutablePath() {
  // A path that does not fit even the longest buffer is reported as one too long for it.
  Failure failure{"GetModuleFileNameW", ERROR_INSUFFICIENT_BUFFER};
  std::optional<std::u16string> path = ReadWholePath([&failure](char16_t* buffer, uint32_t capacity) {
    const DWORD length = GetModuleFileNameW(nullptr, Wide(buffer), capacity);
    if (length == 0)
      failure = LastError("GetModuleFileNameW");
    return static_cast<uint32_t>(length);
  });
  if (!path)
    return failure;
  return std::move(*path);
}

Result<void> Win32Platform::ChangeCurrentDirectory(const std::u16string& directory) {
  if (!SetCurrentDirectoryW(Wide(directory)))
    return LastError("SetCurrentDirectoryW");
  return {};
}

Result<std::unique_ptr<Library>> Win32Platform::OpenLibrary(const std::u16string& path) {
  // A path made from an unknown agent folder is relative; nothing is searched for it.
  if (!IsFullyQualifiedPath(path))
    return Failure{"LoadLibraryExW", ERROR_BAD_PATHNAME};
  UniqueModule module(LoadLibraryExW(Wide(path), nullptr, kSearchBesideAndSystem));
  if (!module) {
    Failure failure = LastError("LoadLibraryExW");
    // Windows 7 without its loader update does not know these flags and refuses them. The altered search
    // path still looks in the library's folder first there, but then also in the current directory and on
    // PATH, and not in the executable's folder.
    if (failure.code != ERROR_INVALID_PARAMETER)
      return failure;
    module.reset(LoadLibraryExW(Wide(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!module)
      return LastError("LoadLibraryExW");
  }
  return std::unique_ptr<Library>(std::make_unique<Win32Library>(std::move(module)));
}

}  // namespace orvel::platform::win32
