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

LibrarySearch SystemLibrarySearch() {
  // Microsoft's LoadLibraryExW page: the LOAD_LIBRARY_SEARCH flags are there exactly when kernel32 exports
  // AddDllDirectory. Windows 7 without its loader update has neither and refuses the flags; no page says
  // with which error, so the choice is made before the first load rather than from a failed one. kernel32
  // is in every process, so its handle is taken without a reference and needs no freeing.
  HMODULE kernel32 = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, L"kernel32.dll", &kernel32);
  const bool flagsKnown = kernel32 != nullptr && GetProcAddress(kernel32, "AddDllDirectory") != nullptr;
  return flagsKnown ? LibrarySearch::kBesideAndSystem : LibrarySearch::kAlteredSearchPath;
}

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
  const DWORD flags =
      search_ == LibrarySearch::kBesideAndSystem ? kSearchBesideAndSystem : LOAD_WITH_ALTERED_SEARCH_PATH;
  UniqueModule module(LoadLibraryExW(Wide(path), nullptr, flags));
  if (!module)
    return LastError("LoadLibraryExW");
  return std::unique_ptr<Library>(std::make_unique<Win32Library>(std::move(module)));
}

}  // namespace orvel::platform::win32
