/*
 * Runs a piece of work in a forked child and brings its tally back through a pipe. The constructor
 * forks, and the child computes, sends and exits; Collect reads the tally in the parent, waits for
 * the child and throws if either step failed. A negative child_ means there is no child to collect
 * from, and Collect then does the work in this process.
 */
#include "tools/fleet_sim/shard_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace orvel::fleet {
namespace {

// Moves all `size` bytes with `transfer` (read or write), going on after interruptions and short counts.
template <typename Byte, typename Transfer>
bool TransferAll(int fd, Byte* bytes, size_t size, Transfer transfer) {
  while (size > 0) {
    const ssize_t done = transfer(fd, bytes, size);
    if (done < 0 && errno == EINTR)
      continue;
    // A read returns 0 when the writer has closed its end before all the bytes came, so a
    // truncated tally counts as a failure. A size of 0 never reaches the transfer and succeeds.
    if (done <= 0)
      return false;
    bytes += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
  return TransferAll(fd, static_cast<const char*>(data), size, write);
}

bool ReadAll(int fd, void* data, size_t size) {
  return TransferAll(fd, static_cast<char*>(data), size, read);
}

// The tally's per-minute arrays, in the order they travel.
std::vector<std::vector<uint32_t>*> PerMinuteOf(LoadTally& tally) {
  return {&tally.requestsPerMinute, &tally.deliveriesPerMinute, &tally.succeededPerMinute,
          &tally.failedPerMinute, &tally.unansweredPerMinute};
}

// The tally as the child sends it: the totals, the number of minutes, then the per-minute arrays.
constexpr size_t kHeaderWords = 8;

// The order of the header words must match the indexes in ReceiveTally. Numbers travel in the
// machine's own layout, which both ends share as they are the same program. For 1440 minutes this
// sends 64 bytes of header and five arrays of 5760 bytes, 28,864 in all.
bool SendTally(int fd, LoadTally& tally) {
  const uint64_t header[kHeaderWords] = {tally.requests,
                                         tally.deliveries,
                                         tally.cycles,
                                         tally.policyObjects,
                                         tally.failedRequests,
                                         tally.givenUpRequests,
                                         tally.unansweredRequests,
                                         tally.requestsPerMinute.size()};
  if (!WriteAll(fd, header, sizeof(header)))
    return false;
  for (const std::vector<uint32_t>* perMinute : PerMinuteOf(tally))
    if (!WriteAll(fd, perMinute->data(), perMinute->size() * sizeof(uint32_t)))
      return false;
  return true;
}

bool ReceiveTally(int fd, LoadTally& tally) {
  uint64_t header[kHeaderWords] = {};
  // The number of minutes is checked before it sizes the arrays, so a senseless header does not
  // lead to a huge allocation.
  if (!ReadAll(fd, header, sizeof(header)) || header[kHeaderWords - 1] > (uint64_t{1} << 32))
    return false;
  // Gives all five arrays their length first, since ReadAll fills them in place. After a false
  // return the tally may be partly filled and must not be used.
  tally = LoadTally(static_cast<int64_t>(header[kHeaderWords - 1]));
  tally.requests = header[0];
  tally.deliveries = header[1];
  tally.cycles = header[2];
  tally.policyObjects = header[3];
  tally.failedRequests = header[4];
  tally.givenUpRequests = header[5];
  tally.unansweredRequests = header[6];
  for (std::vector<uint32_t>* perMinute : PerMinuteOf(tally))
    if (!ReadAll(fd, perMinute->data(), perMinute->size() * sizeof(uint32_t)))
      return false;
  return true;
}

bool EndedWell(pid_t child) {
  int status = 0;
  // A signal can interrupt the wait, which is then taken up again; otherwise the child would count
  // as failed while still running.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return false;
  }
  // A child ended by a signal has no exit code and counts as failed, like one with a nonzero code.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

ShardProcess::ShardProcess(std::function<LoadTally()> work) : work_(std::move(work)) {
  int ends[2];
  if (pipe(ends) != 0)
    return;
  const pid_t child = fork();
  if (child < 0) {
    close(ends[0]);
    close(ends[1]);
    return;
  }
  if (child == 0) {
    // The child leaves through _exit alone: nothing of the parent's (buffered output, test frameworks)
    // runs twice.
    close(ends[0]);
    bool sent = false;
    // No exception may leave this block, or the child would go on in the parent's code. A failure
    // leaves sent false and reaches the parent as exit code 1.
    try {
      LoadTally tally = work_();
      sent = SendTally(ends[1], tally);
    } catch (...) {
    }
    _exit(sent ? 0 : 1);
  }
  // The parent must give up its write end: while that stayed open, a child that died early would
  // leave Collect waiting for bytes instead of seeing the end of the file.
  close(ends[1]);
  child_ = child;
  pipe_ = ends[0];
}

// For a child whose tally was not collected: waiting for it keeps it from staying behind as a
// zombie. Its result is dropped, and a failure is not reported.
ShardProcess::~ShardProcess() {
  if (child_ < 0)
    return;
  close(pipe_);
  EndedWell(child_);
}

LoadTally ShardProcess::Collect() {
  if (child_ < 0)
    return work_();
  LoadTally tally(0);
  // Read before the wait: a pipe holds a limited amount, so a child with a larger tally cannot
  // exit until this end has read it, and waiting first could block both.
  const bool received = ReceiveTally(pipe_, tally);
  close(pipe_);
  const bool ended = EndedWell(child_);
  // Cleared before the throw, so the destructor does not close the pipe or wait a second time. A
  // further Collect would run work_ in this process.
  child_ = -1;
  if (!received || !ended)
    throw std::runtime_error("a simulation process failed");
  return tally;
}

}  // namespace orvel::fleet
