/*
 * Sends this process's messages as one-line JSON texts, and puts the lines together again where
 * they arrive. OpenChannel and SendToLauncher share one handle under one mutex, so lines from
 * several threads do not mix.
 */
#include "tools/orvel_host/channel.h"

#include <windows.h>

#include <mutex>

#include "platform/win32/unique_resource.h"

#include "tools/orvel_host/win_text.h"

namespace orvel::sim {

namespace {

std::mutex writing;
platform::win32::UniqueFileHandle channel;

}  // namespace

bool OpenChannel(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(writing);
  channel.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  return static_cast<bool>(channel);
}

void SendToLauncher(const Json& message) {
  const std::string line = DumpJson(message, -1) + "\n";
  std::lock_guard<std::mutex> lock(writing);
  if (!channel) {
    WriteOut(line);
    return;
  }
  // One write may take only part of the line; a failed write drops the rest without a report.
  for (size_t done = 0; done < line.size();) {
    DWORD written = 0;
    if (!WriteFile(channel.get(), line.data() + done, static_cast<DWORD>(line.size() - done), &written,
                   nullptr) ||
        written == 0)
      return;
    done += written;
  }
}

std::vector<Json> MessageReader::Add(const char* bytes, size_t size) {
  pending_.append(bytes, size);
  std::vector<Json> messages;
  for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
    // With exceptions off, a broken line parses to a discarded value, which is no object.
    Json message = Json::parse(pending_.data(), pending_.data() + end, nullptr, false);
    if (message.is_object())
      messages.push_back(std::move(message));
    // Bytes after the last line end stay pending until a later call completes them.
    pending_.erase(0, end + 1);
  }
  return messages;
}

}  // namespace orvel::sim
