// The client of the registration library: loading it, obtaining its interface and sending one request.
//
// Both operations run on the policy's worker thread, one after the other. The library is loaded once per
// policy object and its handle kept in `RegistrationLibrary` until the object ends; a failed load is tried
// again at the next call. The interface is asked for afresh before every request.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "reregist/regist_interface.h"
#include "text/json_document.h"

namespace orvel::reregist {

struct RegistrationLibrary {
  // The loaded "kelmRegist.dll", or null while no load has succeeded. Declared before the interface: the
  // interface belongs to the library and must not outlive it.
  std::unique_ptr<platform::Library> library;
  // The interface from the last LoadRegistInterface; null when that found none.
  RegistInterface* registInterface = nullptr;
  // Why the last LoadRegistInterface found no interface (the cause line of the failed request); empty when
  // it found one.
  std::u16string noInterfaceCause;
  // Raised when the caller's worker was given up on; null for a caller that never is. Asked right before
  // every call into the library: once it is raised, nothing more of the library is called.
  const std::atomic<bool>* abandoned = nullptr;

  [[nodiscard]] bool MayCall() const { return abandoned == nullptr || !abandoned->load(); }
};

// The longest answer taken from the server; a longer one is a failed request.
constexpr size_t kLargestAnswerBytes = 1024 * 1024;

// What a request brought back.
struct ServerAnswer {
  // The answer as wide text; of one longer than kLargestAnswerBytes, only its beginning (at least
  // kShownAnswerUnits units where the answer has them).
  std::u16string text;
  // The answer's size in bytes, as the library returned it.
  size_t bytes = 0;
  // The answer read as a JSON document, when QueryServer took it.
  text::JsonValue document;
  // Why the request failed, as the failure line shows it.
  std::u16string error;
  // What failed, for the cause line after it: the interface's absence (the registration library's
  // `noInterfaceCause`), "SendRequest" with the library's status, an answer over the size limit or no JSON
  // document, or the conversion that failed.
  std::u16string cause;
};

// The library's file under the agent directory.
[[nodiscard]] std::u16string RegistLibraryPath(const std::u16string& agentDirectory);

// Empties the interface, makes `agentDirectory` the process's current directory (for the library's own
// relative paths), loads agentDirectory + "\kelmRegist.dll" unless it is loaded already, and calls its
// CreateRegistInterface with a pointer to `createArgument` (null when it is 0). A failure, with the load's
// cause, when the library cannot be loaded, and without touching the current directory or loading anything
// when `agentDirectory` is empty; success otherwise, also when the export is missing or gave no interface
// (or may not be called), and `noInterfaceCause` then says which.
[[nodiscard]] platform::Result<void> LoadRegistInterface(platform::Platform& platform,
                                                         RegistrationLibrary& registration,
                                                         const std::u16string& agentDirectory,
                                                         int32_t createArgument);

// Sends `request` (its bytes as they are) with the codes "00FFEE00" and "1". True when the library reported
// success and its answer, at most kLargestAnswerBytes long, is a JSON document; `answer` then holds its text
// and its document, read once. Failures give false:
//   - no interface: `answer` untouched;
//   - a failure status: "00FFEE00_1 Failed!" and the library's text go to the debug output, `answer.error`
//     becomes that text (its beginning, as ShownText gives it);
//   - success with an answer that is longer than kLargestAnswerBytes, that cannot be converted or that is
//     not JSON: `answer.text` holds the text (or its beginning), `answer.error` the reason.
// `answer.bytes` is the size of what the library returned, in every case but the first.
[[nodiscard]] bool QueryServer(platform::Platform& platform,
                               const RegistrationLibrary& registration,
                               const std::string& request,
                               ServerAnswer& answer);

// How many units of a long text a log line shows.
constexpr size_t kShownAnswerUnits = 4096;

// `text` as a log line shows it: whole when it has at most kShownAnswerUnits units, else its first ones
// (a surrogate pair is not split), "…" and `bytes`, the size of the whole, in bytes.
[[nodiscard]] std::u16string ShownText(const std::u16string& text, size_t bytes);

}  // namespace orvel::reregist
