/*
 * Runs a share of the work in a forked child and brings its tally back through a pipe. The
 * constructor starts the child, Collect reads the tally and then waits for the child's end, and
 * the destructor takes care of a child that was never collected. The tally travels as raw memory,
 * which works because both ends are the same program. Collect is meant to be called once:
 * afterwards no child is recorded, and another call would run the work again in this process.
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
    // For read, 0 means that the pipe ended before all bytes had come, as when the child stopped
    // early.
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

// The tally as the child sends it: the five totals, the number of minutes, then both per-minute arrays.
bool SendTally(int fd, const LoadTally& tally) {
  // One count serves both arrays, since LoadTally gives them the same length. ReceiveTally relies
  // on this exact order.
  const uint64_t header[6] = {tally.requests,      tally.deliveries,     tally.cycles,
                              tally.policyObjects, tally.failedRequests, tally.requestsPerMinute.size()};
  return WriteAll(fd, header, sizeof(header)) &&
         WriteAll(fd, tally.requestsPerMinute.data(), tally.requestsPerMinute.size() * sizeof(uint32_t)) &&
         WriteAll(fd, tally.deliveriesPerMinute.data(), tally.deliveriesPerMinute.size() * sizeof(uint32_t));
}

bool ReceiveTally(int fd, LoadTally& tally) {
  uint64_t header[6] = {};
  // The count is limited before it decides how much memory is allocated.
  if (!ReadAll(fd, header, sizeof(header)) || header[5] > (uint64_t{1} << 32))
    return false;
  // This replaces the whole tally and sizes both arrays for the reads below, so the totals can
  // only be filled in afterwards.
  tally = LoadTally(static_cast<int64_t>(header[5]));
  tally.requests = header[0];
  tally.deliveries = header[1];
  tally.cycles = header[2];
  tally.policyObjects = header[3];
  tally.failedRequests = header[4];
  return ReadAll(fd, tally.requestsPerMinute.data(), tally.requestsPerMinute.size() * sizeof(uint32_t)) &&
         ReadAll(fd, tally.deliveriesPerMinute.data(), tally.deliveriesPerMinute.size() * sizeof(uint32_t));
}

bool EndedWell(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return false;
  }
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
    try {
      sent = SendTally(ends[1], work_());
    } catch (...) {
    }
    // The status tells the parent whether the whole tally was sent: an exception in the work
    // leaves `sent` false, the child exits with 1 and Collect throws.
    _exit(sent ? 0 : 1);
  }
  // The parent must give up its write end, or its read would never see the end of the pipe if the
  // child died early.
  close(ends[1]);
  child_ = child;
  pipe_ = ends[0];
}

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
  // The tally is read before the child is waited for: a child whose tally overfills the pipe
  // blocks in write until someone reads, so waiting first would hang both.
  const bool received = ReceiveTally(pipe_, tally);
  close(pipe_);
  const bool ended = EndedWell(child_);
  child_ = -1;
  // By now the pipe is closed and the child waited for, so throwing leaves nothing for the
  // destructor to do.
  if (!received || !ended)
    throw std::runtime_error("a simulation process failed");
  return tally;
}

}  // namespace orvel::fleet
