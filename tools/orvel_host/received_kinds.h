// What the agent-library doubles record, and how orvel-host shows each kind.
#pragma once

#include <string>
#include <vector>

#include "tools/orvel_host/report.h"

namespace orvel::sim {

enum class Encoding {
  kSystem,  // text in the system code page
  kUtf8,    // UTF-8 text
  kNumber,  // a 32-bit integer, little-endian
  kBytes,   // bytes without a meaning of their own
};

struct ReceivedKind {
  const char* library;
  const char* what;
  const char* title;  // for a person; null: shown in the one-line summary of the run's other calls; empty:
                      // shown elsewhere (the server's answer)
  const char* key;    // in the JSON output; null: only in "received"
  Encoding encoding;
};

// The kinds with a meaning of their own, the ones with a block of their own first, in display order.
const std::vector<ReceivedKind>& KnownReceivedKinds();
// The kind of `file`, or null for one without a meaning of its own.
const ReceivedKind* KindOf(const ReceivedFile& file);
// The file's content as UTF-8 text by its kind's encoding: decoded text, a decimal number, or the bytes
// shown safely (ShowBytes; "N zero bytes" when they are all zero).
std::string DecodeReceived(const ReceivedFile& file, const ReceivedKind* kind);

}  // namespace orvel::sim
