/*
 * Runs a body on a detached thread and lets others wait for its end or for a stop signal. The new
 * thread and its handle share one reference-counted state, so either may go first: the thread
 * records its id, runs the body, then sets a flag under the mutex and wakes the waiters. The stop
 * event keeps its own flag, mutex and condition variable.
 */
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/native/native_platform.h"

namespace orvel::platform::native {
namespace {

// What a detached std::thread and the handle that waits for it share.
struct ThreadState {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  // Set by the thread itself before its body runs, so the thread always finds it.
  std::thread::id id;
};

class NativeThread final : public Thread {
 public:
  explicit NativeThread(std::shared_ptr<ThreadState> state) : state_(std::move(state)) {}
  bool WaitForExit(uint32_t timeoutMs) override {
    std::unique_lock<std::mutex> lock(state_->mutex);
    // The flag is tested before sleeping and after each wake-up, so an end already reported gives
    // true even with a timeout of 0.
    return state_->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state_->done; });
  }
  bool IsCurrent() const override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->id == std::this_thread::get_id();
  }

 private:
  std::shared_ptr<ThreadState> state_;
};

class NativeStopEvent final : public StopEvent {
 public:
  void Signal() override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing sets this back to false, so every later wait returns true at once.
    signalled_ = true;
    changed_.notify_all();
  }
  bool WaitFor(uint32_t timeoutMs) override {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return signalled_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_ = false;
};

}  // namespace

Result<std::unique_ptr<Thread>> NativePlatform::StartThread(std::function<void()> body) {
  auto state = std::make_shared<ThreadState>();
  try {
    std::thread([state, body = std::move(body)]() mutable {
      {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->id = std::this_thread::get_id();
      }
      body();
      body = nullptr;  // release what the body captured before reporting the end
      // Locked only after the captures are gone: a destructor among them that calls IsCurrent on
      // this thread's handle would otherwise deadlock on this mutex.
      std::lock_guard<std::mutex> lock(state->mutex);
      state->done = true;
      state->ended.notify_all();
    }).detach();
  } catch (const std::system_error& error) {
    return Failure{"pthread_create", static_cast<uint32_t>(error.code().value())};
  }
  return std::unique_ptr<Thread>(std::make_unique<NativeThread>(std::move(state)));
}

Result<std::unique_ptr<StopEvent>> NativePlatform::CreateStopEvent() {
  return std::unique_ptr<StopEvent>(std::make_unique<NativeStopEvent>());
}

}  // namespace orvel::platform::native
