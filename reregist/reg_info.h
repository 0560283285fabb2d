// The RegInfo document: the user's details that the agent registers for the machine, and its hand-over to
// the registration library's SendReRegInfo.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_bus.h"
#include "platform/platform.h"
#include "policy/policy_settings.h"
#include "reregist/regist_interface.h"

namespace orvel::reregist {

// The details taken from the server's answer, UTF-8 text as the answer brought them, named after the
// answer's keys. A detail the answer did not give is empty.
struct UserDetails {
  std::string orgPath;
  std::string name;
  std::string workId;
  std::string tel;
  std::string email;
};

// The document as UTF-8 text on one line: the XML declaration, <RegInfo>, the items whose switch is
// exactly "1" in the fixed order organisation, name, user code, telephone, e-mail, and </RegInfo>. Each
// detail is XML-escaped (& < > " ' as the predefined entities); nothing else of it changes. Pure.
[[nodiscard]] std::string BuildRegInfo(const UserDetails& details, const policy::PolicySettings& settings);

// Hands `document` (UTF-8) to `sendReRegInfo` with its byte count, then logs the document as wide text.
// Returns the export's result: non-zero when the library accepted the document.
[[nodiscard]] int32_t DeliverRegInfo(platform::Platform& platform,
                                     HostBus& bus,
                                     const std::string& document,
                                     SendReRegInfoFn sendReRegInfo);

}  // namespace orvel::reregist
