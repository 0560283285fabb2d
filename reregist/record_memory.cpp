#include "reregist/record_memory.h"

#include <algorithm>

namespace orvel::reregist {

std::u16string KeptRecord::Value(const std::u16string& key) const {
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const platform::ProfileEntry& entry) { return entry.key == key; });
  return found != entries.end() ? found->value : std::u16string();
}

void KeptRecord::Set(const std::u16string& key, const std::u16string& value) {
  for (platform::ProfileEntry& entry : entries) {
    if (entry.key == key) {
      entry.value = value;
      return;
    }
  }
  entries.push_back({key, value});
}

ProcessRecordMemory& ProcessRecordMemory::ForProcess() {
  // Destroyed with the module's other objects when it is unloaded, which no worker outlives: each keeps
  // the module loaded until it ends.
  static ProcessRecordMemory memory;
  return memory;
}

std::optional<KeptRecord> ProcessRecordMemory::Kept(const std::u16string& path) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!record_ || path != path_)
    return std::nullopt;
  return record_;
}

void ProcessRecordMemory::Keep(const std::u16string& path, const KeptRecord& record) {
  const std::lock_guard<std::mutex> lock(mutex_);
  path_ = path;
  record_ = record;
}

void ProcessRecordMemory::Forget(const std::u16string& path) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (path == path_)
    record_.reset();
}

}  // namespace orvel::reregist
