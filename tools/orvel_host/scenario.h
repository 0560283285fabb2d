// A scenario: one policy, the agent libraries' behaviour and the runs to drive, as a person writes it in
// an INI file (ini_text.h gives the syntax).
//
//   [host]                 how orvel-host drives the plug-in
//   [policy]               the execute message's attributes
//   [params]               the message's parameter node; without this section the message has none
//   [user]                 the user-lookup library (NAXGetUserDll)
//   [server]               the registration library (kelmRegist)
//   [record]               vesk\orvel.ini before the first run
//   [policy.N], [params.N], [user.N], [server.N]    keys that differ in run N (the library stays the same)
//   [expect], [expect.N]   what the last run, or run N, must show
//
// Each section's keys, how they are read and what the doubles make of them: scenario_keys.cpp.
// Every section is optional and may appear once; a key may appear once. A key of [policy], [params] or
// [record] that is left out is not supplied at all (the plug-in then reads empty text).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/orvel_host/ini_text.h"

namespace orvel::sim {

// The most runs a scenario may drive.
inline constexpr int kMaxRuns = 20;

// Texts keep the order of the file; values are UTF-8.
using NamedTexts = std::vector<std::pair<std::string, std::string>>;

struct HostSettings {
  int runs = 1;                     // 1 to 20: fresh policy objects, one after the other, on one record
  uint32_t waitMs = 20000;          // how long a run may take at most before close is sent
  std::optional<uint32_t> quietMs;  // a run without notification ends after this long without a log line
  std::string plugin;               // the plug-in to load, relative to the scenario's folder; empty: default
  int pluginLine = 0;               // where the file names it
  int32_t notifyResult = 0;         // the host's answer to the framework notification
  uint32_t callTimeoutMs = 30000;   // how long any one call into the plug-in may take
  // DLLs the host process loads, in this order, before the plug-in, as another product in the agent's
  // process would have them: each a file name of the kit's preload folder, or a path (one with a folder
  // part) relative to the scenario's folder.
  std::vector<std::string> preload;
  int preloadLine = 0;
};

// The file name part of a `preload` entry: the name the DLL has in the agent folder.
std::string PreloadFileName(const std::string& entry);
// Whether a `preload` entry names a file of the kit's preload folder rather than a path.
bool IsKitPreloadName(const std::string& entry);

// Which build of an agent-library double goes into the layout.
enum class LibraryVariant { kPresent, kMissing, kNotALibrary, kWithoutCreate, kWithoutSend, kWithoutExport };

// The integrator's own build of an agent library instead of the double: `library_path`, relative to the
// scenario's folder.
struct OwnLibrary {
  std::string path;  // empty: the double
  int line = 0;
};

struct UserLookup {
  OwnLibrary own;
  LibraryVariant library = LibraryVariant::kPresent;  // present, missing, not_a_library, no_export
  std::optional<std::string> employeeNumber;          // written into the caller's buffer; absent: empty
  int32_t result = 0;
  uint32_t delayMs = 0;
};

// An answer made of one text written many times: `answer_repeat = N TEXT`. The repeated text stands where
// `answer` has kRepeatPlace, else after it.
struct AnswerRepeat {
  uint32_t count = 0;
  std::string unit;
};
inline constexpr char kRepeatPlace[] = "{answer_repeat}";

// `answer` split where the repeated text goes: before and after it.
std::pair<std::string, std::string> AroundRepeat(const std::string& answer);

// The most bytes a generated or file answer may have: well beyond the plug-in's own limit of 1 MiB.
inline constexpr size_t kMaxAnswerBytes = 64u << 20;

struct Server {
  OwnLibrary own;                                     // behind the recording proxy
  LibraryVariant library = LibraryVariant::kPresent;  // present, missing, not_a_library, no_create, no_send
  bool nullInterface = false;                         // CreateRegistInterface gives null
  int32_t status = 0;                                 // 0: the request succeeded
  std::optional<std::string> answer;                  // UTF-8; absent: no answer text at all
  int answerLine = 0;
  std::optional<AnswerRepeat> answerRepeat;  // in or after `answer`, its unit `count` times
  int answerRepeatLine = 0;
  std::string answerFile;  // as written, relative to the scenario's folder; empty: none
  int answerFileLine = 0;
  std::wstring answerFilePath;                 // the file of this machine, once LoadAnswerFile found it
  std::optional<std::string> answerFileBytes;  // its bytes, once read
  uint32_t delayMs = 0;
  int32_t accept = 1;          // what SendReRegInfo returns: non-zero when the document is taken
  uint32_t acceptDelayMs = 0;  // how long SendReRegInfo blocks before it returns

  // The answer as the plug-in gets it: the file's bytes, or `answer` with the repeated unit in its place;
  // absent: no answer text at all.
  std::optional<std::string> FullAnswer() const;
};

// How long a run goes on without a log line, beyond the longest scripted delay, before the host takes it as
// finished.
inline constexpr uint32_t kBaseQuietMs = 1500;

// The expected value that says a request, a RegInfo document or a record key is not there at all.
inline constexpr char kAbsentValue[] = "absent";

// Something a run must show. `key` is "request" (the exact bytes SendRequest received, the text in the
// run's code page), "answer" (the text SendRequest gave back) or "reginfo" (the exact text SendReRegInfo
// received), each of them "absent" for none; "requests" or "notifications" (how many); "record.<key>" (the
// record's value after the run, or "absent"); "log", "log.2", ... (some log line contains the text) or
// "log.none", "log.none.2", ... (no log line contains it). Whether an [expect] key is `base` or `base` with a
// number from 2: "log", "log.2", ... for "log", "log.none", "log.none.2", ... for "log.none".
bool IsLogKey(const std::string& key, const std::string& base);

struct Expectation {
  std::string key;
  std::string expected;  // UTF-8 as written, escapes resolved
  int line = 0;
};

struct Scenario {
  std::string file;  // as named on the command line
  HostSettings host;
  NamedTexts attributes;  // [policy] without functionId
  int16_t functionId = 0;
  std::optional<NamedTexts> params;  // empty optional: the message has no parameter node
  UserLookup user;
  Server server;
  NamedTexts record;                 // "time = now" stands for the local time when the record is prepared
  bool recordFolderMissing = false;  // [record] folder = missing: no "vesk" folder, so neither a record
                                     // nor the user-lookup library
  bool recordIsFolder = false;       // [record] file = folder: a folder stands where the record belongs
  std::vector<IniEntry> overrides;   // of [policy.N] and the like, already checked
  std::map<int, std::vector<Expectation>> expectations;  // by run number, from 1
  // The entries whose text reaches the plug-in through the system code page: [user] employee_number (and
  // [user.N]'s), which the user-lookup library hands over in it, and the [record] values, which the
  // profile functions store in it.
  std::vector<IniEntry> codePageTexts;

  // How long a run goes on without a log line before the host takes it as finished.
  uint32_t EffectiveQuietMs() const;
  // The scenario as run `number` sees it: the base sections with that run's overrides applied.
  Scenario ForRun(int number) const;
  // Whether run `number` drives the libraries differently from run `number` - 1.
  bool LibrariesChangeAt(int number) const;
};

// Reads a scenario from the text of `fileName`; on a mistake fills `error` and returns nothing.
std::optional<Scenario> ParseScenario(const std::string& text, const std::string& fileName, FileError& error);

}  // namespace orvel::sim
