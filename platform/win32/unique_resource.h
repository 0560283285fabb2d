// Owning wrappers for Windows handles: one template, a small policy per kind of handle.
//
// A handle is owned from the moment the API hands it out: pass `put()` as the out-parameter, or construct
// from the returned value. Each policy names the value that means "no handle" for its API.
#pragma once

#include <windows.h>

#include <utility>

namespace orvel::platform::win32 {

template <typename Policy>
class UniqueResource {
 public:
  using Type = typename Policy::Type;

  UniqueResource() = default;
  explicit UniqueResource(Type value) : value_(value) {}
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueResource() { reset(); }

  Type get() const { return value_; }
  explicit operator bool() const { return value_ != Policy::Invalid(); }

  // Closes what is held and hands out the slot for an API to fill.
  Type* put() {
    reset();
    return &value_;
  }
  Type release() { return std::exchange(value_, Policy::Invalid()); }
  // Closes the old value without disturbing the thread's last-error code.
  void reset(Type value = Policy::Invalid()) {
    const Type old = std::exchange(value_, value);
    if (old != Policy::Invalid()) {
      const DWORD lastError = GetLastError();
      Policy::Close(old);
      SetLastError(lastError);
    }
  }

 private:
  Type value_ = Policy::Invalid();
};

struct HandlePolicy {
  using Type = HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { CloseHandle(h); }
};

// Snapshot and file handles report failure as INVALID_HANDLE_VALUE, not null.
struct FileHandlePolicy {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { CloseHandle(h); }
};

// A directory search (FindFirstFileW), which reports failure as INVALID_HANDLE_VALUE and ends with FindClose.
struct FindPolicy {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { FindClose(h); }
};

struct ModulePolicy {
  using Type = HMODULE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { FreeLibrary(h); }
};

// Memory the system allocated for the caller (FormatMessageW's FORMAT_MESSAGE_ALLOCATE_BUFFER).
struct LocalMemoryPolicy {
  using Type = HLOCAL;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { LocalFree(h); }
};

using UniqueHandle = UniqueResource<HandlePolicy>;
using UniqueFileHandle = UniqueResource<FileHandlePolicy>;
using UniqueFind = UniqueResource<FindPolicy>;
using UniqueModule = UniqueResource<ModulePolicy>;
using UniqueLocalMemory = UniqueResource<LocalMemoryPolicy>;

}  // namespace orvel::platform::win32
