// A scenario: one policy, the agent libraries' behaviour and the runs to drive, as a person writes it in
// an INI file (ini_text.h gives the syntax).
//
//   [host]     runs, wait_ms, quiet_ms, plugin, notify_result       how orvel-host drives the plug-in
//   [policy]   plcId, plcCRC, state, functionId                     the execute message's attributes
//   [params]   cycleTime, forcetime, isregist, registtype, stepname, revalue, org, name, workid, tel, mail
//              the message's parameter node; without this section the message has none
//   [user]     library, employee_number, result, delay_ms           the user-lookup library (NAXGetUserDll)
//   [server]   library, interface, status, answer, delay_ms, accept the registration library (kelmRegist)
//   [record]   crc, usercode, name, time                            vesk\orvel.ini before the first run
//
// Every section is optional and may appear once; a key may appear once. A key of [policy], [params] or
// [record] that is left out is not supplied at all (the plug-in then reads empty text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/orvel_host/ini_text.h"

namespace orvel::host {

// Texts keep the order of the file; values are UTF-8.
using NamedTexts = std::vector<std::pair<std::string, std::string>>;

struct HostSettings {
  int runs = 1;                     // 1 to 20: fresh policy objects, one after the other, on one record
  uint32_t waitMs = 20000;          // how long a run may take at most before close is sent
  std::optional<uint32_t> quietMs;  // a run without notification ends after this long without a log line
  std::string plugin;               // the plug-in to load, relative to the scenario's folder; empty: default
  int pluginLine = 0;               // where the file names it
  int32_t notifyResult = 0;         // the host's answer to the framework notification
};

// Which build of an agent-library double goes into the layout.
enum class LibraryVariant { kPresent, kMissing, kWithoutCreate, kWithoutSend, kWithoutExport };

struct UserLookup {
  LibraryVariant library = LibraryVariant::kPresent;  // present, missing, no_export
  std::optional<std::string> employeeNumber;          // written into the caller's buffer; absent: empty
  int32_t result = 0;
  uint32_t delayMs = 0;
};

struct Server {
  LibraryVariant library = LibraryVariant::kPresent;  // present, missing, no_create, no_send
  bool nullInterface = false;                         // CreateRegistInterface gives null
  int32_t status = 0;                                 // 0: the request succeeded
  std::optional<std::string> answer;                  // UTF-8; absent: no answer text at all
  uint32_t delayMs = 0;
  int32_t accept = 1;  // what SendReRegInfo returns: non-zero when the document is taken
};

struct Scenario {
  std::string file;  // as named on the command line
  HostSettings host;
  NamedTexts attributes;  // [policy] without functionId
  int16_t functionId = 0;
  std::optional<NamedTexts> params;  // empty optional: the message has no parameter node
  UserLookup user;
  Server server;
  NamedTexts record;  // "time = now" stands for the local time when the record is prepared

  // How long a run goes on without a log line before the host takes it as finished.
  uint32_t EffectiveQuietMs() const;
};

// Reads a scenario from the text of `fileName`; on a mistake fills `error` and returns nothing.
std::optional<Scenario> ParseScenario(const std::string& text, const std::string& fileName, FileError& error);

}  // namespace orvel::host
