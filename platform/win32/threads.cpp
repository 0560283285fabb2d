#include <windows.h>

#include "platform/win32/last_error.h"
#include "platform/win32/unique_resource.h"
#include "platform/win32/win32_platform.h"

namespace orvel::platform::win32 {
namespace {

class Win32Thread final : public Thread {
 public:
  Win32Thread(UniqueHandle handle, DWORD id) : handle_(std::move(handle)), id_(id) {}
  bool WaitForExit(uint32_t timeoutMs) override {
    return WaitForSingleObject(handle_.get(), timeoutMs) == WAIT_OBJECT_0;
  }
  // The open handle keeps the identifier from being given to another thread.
  bool IsCurrent() const override { return GetCurrentThreadId() == id_; }

 private:
  UniqueHandle handle_;
  DWORD id_;
};

class Win32StopEvent final : public StopEvent {
 public:
  explicit Win32StopEvent(UniqueHandle event) : event_(std::move(event)) {}
  void Signal() override { SetEvent(event_.get()); }
  bool WaitFor(uint32_t timeoutMs) override {
    return WaitForSingleObject(event_.get(), timeoutMs) == WAIT_OBJECT_0;
  }

 private:
  UniqueHandle event_;
};

struct ThreadStart {
  std::function<void()> body;
  HMODULE pinnedModule = nullptr;
};

DWORD WINAPI ThreadEntry(void* parameter) {
  HMODULE pinnedModule = nullptr;
  {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(parameter));
    pinnedModule = start->pinnedModule;
    start->body();
  }  // the body and what it captured are gone before the module may be unloaded
  if (pinnedModule != nullptr)
    FreeLibraryAndExitThread(pinnedModule, 0);
  return 0;
}

}  // namespace

Result<std::unique_ptr<Thread>> Win32Platform::StartThread(std::function<void()> body) {
  auto start = std::make_unique<ThreadStart>();
  start->body = std::move(body);
  // The reference is taken here, on the starting thread, so the module cannot go away before the new
  // thread runs; the thread gives it back as its very last act.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ThreadEntry),
                     &start->pinnedModule);
  const HMODULE pinnedModule = start->pinnedModule;
  DWORD id = 0;
  UniqueHandle handle(CreateThread(nullptr, 0, ThreadEntry, start.get(), 0, &id));
  if (!handle) {
    const Failure failure = LastError("CreateThread");
    if (pinnedModule != nullptr)
      FreeLibrary(pinnedModule);
    return failure;
  }
  start.release();  // the thread owns it now
  return std::unique_ptr<Thread>(std::make_unique<Win32Thread>(std::move(handle), id));
}

Result<std::unique_ptr<StopEvent>> Win32Platform::CreateStopEvent() {
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event)
    return LastError("CreateEventW");
  return std::unique_ptr<StopEvent>(std::make_unique<Win32StopEvent>(std::move(event)));
}

}  // namespace orvel::platform::win32
