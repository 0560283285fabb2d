#include "tools/orvel_host/received_kinds.h"

#include <cstdint>
#include <cstring>

#include "tools/orvel_host/wide_text.h"

namespace orvel::sim {

const std::vector<ReceivedKind>& KnownReceivedKinds() {
  static const std::vector<ReceivedKind> kinds = {
      {"kelmRegist", "request", "request sent through SendRequest", "request", Encoding::kSystem},
      {"kelmRegist", "reginfo", "RegInfo document received by SendReRegInfo", "reginfo", Encoding::kUtf8},
      // The answer and status SendRequest gave back: shown as the server's answer.
      {"kelmRegist", "answer", "", nullptr, Encoding::kUtf8},
      {"kelmRegist", "status", "", nullptr, Encoding::kNumber},
      {"kelmRegist", "create", nullptr, nullptr, Encoding::kNumber},
      // The recording proxy's: whether CreateRegistInterface gave an object, SendReRegInfo's result, and
      // what kept it from forwarding a call.
      {"kelmRegist", "interface", nullptr, nullptr, Encoding::kNumber},
      {"kelmRegist", "accepted", nullptr, nullptr, Encoding::kNumber},
      {"kelmRegist", "proxy_error", nullptr, nullptr, Encoding::kUtf8},
      {"kelmRegist", "code", nullptr, nullptr, Encoding::kSystem},
      {"kelmRegist", "subcode", nullptr, nullptr, Encoding::kSystem},
      {"kelmRegist", "value", nullptr, nullptr, Encoding::kNumber},
      {"kelmRegist", "reginfo_length", nullptr, nullptr, Encoding::kNumber},
      {"kelmRegist", "reginfo_zero", nullptr, nullptr, Encoding::kBytes},
      {"kelmRegist", "returned", nullptr, nullptr, Encoding::kBytes},
      {"NAXGetUserDll", "call", nullptr, nullptr, Encoding::kBytes},
  };
  return kinds;
}

const ReceivedKind* KindOf(const ReceivedFile& file) {
  for (const ReceivedKind& kind : KnownReceivedKinds())
    if (file.library == kind.library && file.what == kind.what)
      return &kind;
  return nullptr;
}

std::string DecodeReceived(const ReceivedFile& file, const ReceivedKind* kind) {
  switch (kind != nullptr ? kind->encoding : Encoding::kBytes) {
    case Encoding::kSystem:
      return SystemToUtf8(file.bytes);
    case Encoding::kUtf8:
      return WideToUtf8(Utf8ToWideReplacing(file.bytes));
    case Encoding::kNumber:
      // Four bytes FF FF FF FF give "-1"; content of another size is shown as bytes below.
      if (file.bytes.size() == sizeof(int32_t)) {
        int32_t value = 0;
        std::memcpy(&value, file.bytes.data(), sizeof value);
        return std::to_string(value);
      }
      break;
    case Encoding::kBytes:
      break;
  }
  // Must precede the zero test: find_first_not_of also returns npos for an empty string, which
  // would then read "0 zero bytes".
  if (file.bytes.empty())
    return "(nothing)";
  if (file.bytes.find_first_not_of('\0') == std::string::npos)
    return std::to_string(file.bytes.size()) + " zero bytes";
  return ShowBytes(file.bytes);
}

}  // namespace orvel::sim
