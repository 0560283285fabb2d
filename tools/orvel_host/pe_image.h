// What orvel-host checks of an integrator's library before a run, from the file's bytes: a 32-bit x86
// DLL with the exports the plug-in calls. A library that is none is a failed run naming the cause, never
// an expectation that failed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvel::sim {

struct PeImage {
  unsigned machine = 0;  // IMAGE_FILE_HEADER's Machine: 0x14C for 32-bit x86
  bool dll = false;
  std::vector<std::string> exports;  // by name
};

// The image's facts, or nothing with `error` saying why the bytes are no PE image.
std::optional<PeImage> ReadPeImage(const std::string& bytes, std::string& error);

// What keeps `bytes` from being a 32-bit DLL with every one of `exports`; empty when nothing does.
std::string LibraryMismatch(const std::string& bytes, const std::vector<std::string>& exports);

}  // namespace orvel::sim
