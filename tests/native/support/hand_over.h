// Objects handed from one host thread to another in the stress tests. Each round puts one in before it
// takes one out, so a take never waits for long.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

namespace orvel::testing {

template <typename Object>
class HandOver {
 public:
  void Put(Object* object) {
    std::lock_guard<std::mutex> lock(mutex_);
    objects_.push_back(object);
    ready_.notify_one();
  }
  Object* Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return !objects_.empty(); });
    Object* object = objects_.back();
    objects_.pop_back();
    return object;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Object*> objects_;
};

}  // namespace orvel::testing
