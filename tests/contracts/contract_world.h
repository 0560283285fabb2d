// The contract cases of the platform interface run against the Windows platform (in the win32 lane, and so
// in the Windows test bundle) and against each model of it in the native lane: the tests' fake platform
// and fleet-sim's simulated machine. A `ContractWorld` gives the cases what only the model or the system
// can make: a file in a given state, a library, a process that exists. Where the Windows platform's
// answer is the system's own, the cases say what it is; a model that answers otherwise is wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace orvel::contracts {

// A section of a profile file as a file edited by hand may hold it: "key=value" lines, values as stored.
struct SeedSection {
  std::u16string name;
  std::vector<std::pair<std::u16string, std::u16string>> lines;
};

struct LibraryFacts {
  std::u16string withExport;  // a library that loads, by full path
  const char* exportName;     // one of its exports
  std::u16string missing;     // a full path where no file is
  // A full path of a file that is no library; empty where the model knows no such file.
  std::optional<std::u16string> notALibrary;
};

struct ProcessFacts {
  uint32_t knownId;          // a process that exists and that the caller may query
  std::u16string knownName;  // its executable's name as the snapshot gives it
  uint32_t unusedId;         // an identifier no process has
};

class ContractWorld {
 public:
  virtual ~ContractWorld() = default;
  virtual platform::Platform& Platform() = 0;

  // A full path in a folder that exists and may be written, where no file is yet; each call a new one.
  virtual std::u16string NewProfilePath() = 0;
  // A full path below a folder that does not exist.
  virtual std::u16string PathBelowMissingFolder() = 0;
  // Makes `file` hold exactly `sections`.
  virtual void SeedProfile(const std::u16string& file, const std::vector<SeedSection>& sections) = 0;
  // Makes `file` read-only; false where the caller may write it all the same (an administrator's account
  // under Wine, which keeps the attribute as Unix permissions that root ignores).
  virtual bool MakeReadOnly(const std::u16string& file) = 0;

  virtual LibraryFacts Libraries() = 0;
  virtual ProcessFacts Processes() = 0;
};

// The cases, one function per interface; each reports through GoogleTest's non-fatal expectations.
void CheckProfiles(ContractWorld& world);
void CheckLibraries(ContractWorld& world);
void CheckProcesses(ContractWorld& world);
// The clock in the zone "PST8PDT" (the process's zone while this runs): local days across both
// daylight-saving changes of 2027.
void CheckClockInPacificTime(platform::Clock& clock);
// The clock in a zone of UTC+8 without daylight saving time: where its calendar begins, and past 2038.
void CheckClockInChinaTime(platform::Clock& clock);
// Conversions over UTF-8 and the system code page, which must be `systemCodePage` (936 or 1252).
void CheckText(platform::Text& text, uint32_t systemCodePage);
void CheckThreads(platform::Threads& threads);
void CheckDiagnostics(platform::Diagnostics& diagnostics);

}  // namespace orvel::contracts
