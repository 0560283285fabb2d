// The policy settings as the host's threads publish them and the worker reads them.
//
// An execute message builds a complete new value and publishes it in one step; a reader takes the value
// that is current at that moment and keeps it as long as it needs, so no reader ever sees a value that is
// half old and half new. Safe to use from any number of threads.
#pragma once

#include <memory>
#include <mutex>

#include "policy/policy_settings.h"

namespace orvel::policy {

class SettingsCell {
 public:
  SettingsCell() : current_(std::make_shared<const PolicySettings>()) {}
  explicit SettingsCell(std::shared_ptr<const PolicySettings> initial) : current_(std::move(initial)) {}

  // The value current now; never null.
  std::shared_ptr<const PolicySettings> Current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
  }

  void Publish(std::shared_ptr<const PolicySettings> next) {
    std::lock_guard<std::mutex> lock(mutex_);
    current_.swap(next);
  }  // `next` now holds the replaced value: freed after the lock is given back, unless a reader still has it

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const PolicySettings> current_;
};

}  // namespace orvel::policy
