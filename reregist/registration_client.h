// The client of the registration library: loading it, obtaining its interface and sending one request.
//
// Both operations run on the policy's worker thread, one after the other. The library is loaded once per
// policy object and its handle kept in `RegistrationLibrary` until the object ends; a failed load is tried
// again at the next call. The interface is asked for afresh before every request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "reregist/regist_interface.h"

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
};

// The library's file under the agent directory.
[[nodiscard]] std::u16string RegistLibraryPath(const std::u16string& agentDirectory);

// Empties the interface, makes `agentDirectory` the process's current directory (for the library's own
// relative paths), loads agentDirectory + "\kelmRegist.dll" unless it is loaded already, and calls its
// CreateRegistInterface with a pointer to `createArgument` (null when it is 0). A failure, with the load's
// cause, when the library cannot be loaded; success otherwise, also when the export is missing or gave no
// interface (`noInterfaceCause` then says which).
[[nodiscard]] platform::Result<void> LoadRegistInterface(platform::Platform& platform,
                                                         RegistrationLibrary& registration,
                                                         const std::u16string& agentDirectory,
                                                         int32_t createArgument);

// Sends `request` (its bytes as they are) with the codes "00FFEE00" and "1". True when the library reported
// success and its answer is a JSON document; `answer` then holds the answer as wide text. Failures give
// false:
//   - no interface: `answer` and `error` untouched;
//   - a failure status: "00FFEE00_1 Failed!" and the library's text go to the debug output, `error` becomes
//     that text, `answer` is untouched;
//   - success with an answer that is not JSON: `answer` holds the text, `error` the fixed complaint.
// On a failure `cause` (when given) receives what failed, for the cause line: the interface's absence
// (`noInterfaceCause`), "SendRequest" and the library's status, or that the answer is no JSON document.
[[nodiscard]] bool QueryServer(platform::Platform& platform,
                               const RegistrationLibrary& registration,
                               const std::string& request,
                               std::u16string& answer,
                               std::u16string& error,
                               std::u16string* cause = nullptr);

}  // namespace orvel::reregist
