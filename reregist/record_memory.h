// What a record that could not be written should hold, kept in memory in its place.
//
// When a write of the record fails (no "vesk" folder, a read-only file, a folder where the file belongs),
// the record file keeps what it meant to write, as the whole section it would have made, under the
// record's path. From then on the cycle reads that in place of the file, so an unchanged holder is
// registered once per process rather than once per cycle, while the policy, user and age rules work on
// it as on the file. Every later write of that record goes to the file as the whole kept section, so the
// first one that succeeds leaves the file holding everything kept, and the memory lets go of it.
//
// The process's memory outlives every policy object (an agent may make a fresh object on the same record),
// and lives in the plug-in's module, which every worker keeps loaded until it ends. A restart of the agent
// starts with nothing kept.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace orvel::reregist {

// A record's section "SYSTEM" as it would stand: its keys in the order a whole-section write gives them.
struct KeptRecord {
  std::vector<platform::ProfileEntry> entries;  // values as read back, not in their stored form

  // The value of `key`; empty text when it is not kept.
  [[nodiscard]] std::u16string Value(const std::u16string& key) const;
  // Sets `key` to `value`, where it stands or at the end.
  void Set(const std::u16string& key, const std::u16string& value);
};

// Where a record that could not be written is kept, by its path.
class RecordMemory {
 public:
  virtual ~RecordMemory() = default;

  // What is kept for the record at `path`; none while the file holds it.
  [[nodiscard]] virtual std::optional<KeptRecord> Kept(const std::u16string& path) = 0;
  // Keeps `record` for `path`, in place of what was kept.
  virtual void Keep(const std::u16string& path, const KeptRecord& record) = 0;
  // Lets go of what was kept for `path`: the file holds it now.
  virtual void Forget(const std::u16string& path) = 0;
};

// The records one process keeps. Safe for several workers at once, each call on its own: two workers on
// one record (a new policy object's, and one a close gave up on that is still in its request) each see a
// whole record, the one kept last.
class ProcessRecordMemory final : public RecordMemory {
 public:
  ProcessRecordMemory() = default;
  ProcessRecordMemory(const ProcessRecordMemory&) = delete;
  ProcessRecordMemory& operator=(const ProcessRecordMemory&) = delete;

  // This process's, shared by every policy object; made at its first use, gone with the module.
  [[nodiscard]] static ProcessRecordMemory& ForProcess();

  std::optional<KeptRecord> Kept(const std::u16string& path) override;
  void Keep(const std::u16string& path, const KeptRecord& record) override;
  void Forget(const std::u16string& path) override;

 private:
  // The agent's executable, and so its record, does not move while the process runs: one record is kept
  // at a time, and keeping one for another path lets go of the one before.
  std::mutex mutex_;
  std::u16string path_;
  std::optional<KeptRecord> record_;
};

}  // namespace orvel::reregist
