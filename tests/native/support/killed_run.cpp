/*
 * Forks a child for the run and brings its record back through a pipe. In the child, the plan's
 * kill encodes the record, writes it and raises SIGKILL; the parent reads until the pipe closes,
 * reaps the child and judges how it ended before it decodes anything. Encode and Decode must keep
 * the same field order. Numbers travel in native byte order, which suffices because both ends are
 * the same program.
 */
#include "tests/native/support/killed_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace orvel::testing {
namespace {

// The record file in bytes: a presence byte, then each section's name and keys, every text and count
// as 32-bit units.
void Put(std::string& out, uint32_t number) {
  out.append(reinterpret_cast<const char*>(&number), sizeof(number));
}
void Put(std::string& out, const std::u16string& text) {
  Put(out, static_cast<uint32_t>(text.size()));
  out.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

// An absent file is the single byte 0, while a file without sections is byte 1 and a zero count,
// five bytes in all, so Decode can tell the two apart.
std::string Encode(const std::optional<FakePlatform::ProfileFile>& file) {
  std::string out(1, file ? '\1' : '\0');
  if (!file)
    return out;
  Put(out, static_cast<uint32_t>(file->size()));
  for (const auto& [name, keys] : *file) {
    Put(out, name);
    Put(out, static_cast<uint32_t>(keys.size()));
    for (const auto& [key, value] : keys) {
      Put(out, key);
      Put(out, value);
    }
  }
  return out;
}

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  bool Take(uint32_t& number) {
    // `at_` never passes the size, so the subtraction cannot wrap; that needs at least one byte,
    // which Decode checks before it makes a Reader.
    if (bytes_.size() - at_ < sizeof(number))
      return false;
    std::memcpy(&number, bytes_.data() + at_, sizeof(number));
    at_ += sizeof(number);
    return true;
  }
  bool Take(std::u16string& text) {
    uint32_t length = 0;
    // Dividing what is left avoids an overflow in length times two, and a bad length is refused
    // before the resize: with 7 bytes left 3 units fit, and a length of 4 fails.
    if (!Take(length) || (bytes_.size() - at_) / sizeof(char16_t) < length)
      return false;
    text.resize(length);
    std::memcpy(text.data(), bytes_.data() + at_, length * sizeof(char16_t));
    at_ += length * sizeof(char16_t);
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  size_t at_ = 1;
};

bool Decode(const std::string& bytes, std::optional<FakePlatform::ProfileFile>& file) {
  if (bytes.empty())
    return false;
  if (bytes[0] == '\0')
    return bytes.size() == 1;
  Reader reader(bytes);
  uint32_t sections = 0;
  if (!reader.Take(sections))
    return false;
  FakePlatform::ProfileFile content;
  for (uint32_t s = 0; s < sections; ++s) {
    std::u16string name;
    uint32_t count = 0;
    if (!reader.Take(name) || !reader.Take(count))
      return false;
    FakePlatform::Section keys;
    for (uint32_t k = 0; k < count; ++k) {
      std::u16string key, value;
      if (!reader.Take(key) || !reader.Take(value))
        return false;
      keys.emplace_back(std::move(key), std::move(value));
    }
    content.emplace_back(std::move(name), std::move(keys));
  }
  file = std::move(content);
  return reader.AtEnd();
}

// One write may take only part of the bytes, hence the loop. An error just ends it, and the parent
// then finds the record cut short.
void WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written <= 0)
      return;
    done += static_cast<size_t>(written);
  }
}

constexpr int kRanToItsEnd = 3;

}  // namespace

KilledRun RunUntilKilled(CallPlan& plan,
                         const std::function<std::optional<FakePlatform::ProfileFile>()>& recordNow,
                         const std::function<void()>& run) {
  int channel[2];
  if (pipe(channel) != 0)
    return {"no pipe", std::nullopt};
  const pid_t child = fork();
  if (child < 0)
    return {"no fork", std::nullopt};
  if (child == 0) {
    close(channel[0]);
    plan.kill = [&] {
      WriteAll(channel[1], Encode(recordNow()));
      raise(SIGKILL);
    };
    run();
    // Leaves without exit handlers or flushing stdio buffers copied from the parent, and keeps the
    // child from returning into the caller's test.
    _exit(kRanToItsEnd);
  }
  // While the parent holds a write end itself, read would never report the end of the pipe.
  close(channel[1]);
  std::string bytes;
  char buffer[4096];
  // Drains the pipe before waitpid: a record larger than the pipe's buffer would otherwise block
  // the child in write while the parent waits for it.
  for (ssize_t got; (got = read(channel[0], buffer, sizeof(buffer))) != 0;) {
    if (got < 0)
      break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);

  KilledRun killed;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kRanToItsEnd)
    killed.problem = "the run never came to the call chosen for the kill";
  else if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
    killed.problem = "the run died otherwise than by the kill (status " + std::to_string(status) + ")";
  else if (!Decode(bytes, killed.record))
    killed.problem = "the record did not come back whole";
  return killed;
}

}  // namespace orvel::testing
