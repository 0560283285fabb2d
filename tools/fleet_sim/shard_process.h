// One share of the fleet simulated in a child process, its tally brought back through a pipe.
//
// Processes rather than threads: the worker loop reads its settings before every one-minute step (a lock
// and a shared reference), which a process with a single thread does without atomic instructions. Two
// threads ran at half that speed each and gained nothing over one; two processes run at full speed.
#pragma once

#include <sys/types.h>

#include <functional>

#include "tools/fleet_sim/load_tally.h"

namespace orvel::fleet {

class ShardProcess {
 public:
  // Starts a child that runs `work` and sends back its tally. When no child can be started, `work` runs
  // in this process at Collect().
  explicit ShardProcess(std::function<LoadTally()> work);
  ~ShardProcess();
  ShardProcess(const ShardProcess&) = delete;
  ShardProcess& operator=(const ShardProcess&) = delete;

  // Waits for the child's tally; throws std::runtime_error when the child failed or sent less.
  LoadTally Collect();

 private:
  std::function<LoadTally()> work_;
  pid_t child_ = -1;
  int pipe_ = -1;  // the read end
};

}  // namespace orvel::fleet
