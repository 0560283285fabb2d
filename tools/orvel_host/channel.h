// How the copy of orvel-host inside the agent folder tells the copy that started it what happens, as soon
// as it happens: one JSON object per line on its standard output (a pipe), so that the starting copy
// still has every finished run when the driving one is ended by a hang, a crash or Ctrl-C. The messages
// travel through a named pipe that the starting copy creates and names on the command line (Wine hands a
// Windows pipe as standard output only to the Windows programs a Windows program starts itself).
//
//   {"type":"session","systemCodePage":936,"pid":123}   the copy's process, for Ctrl-C
//   {"type":"run","run":{...},"text":"..."}      a finished run, as JSON and as text
//   {"type":"failure","error":"...","unfinished":{...},"text":"..."}
//                                               the session stopped: the run failed (with the log of the
//                                               run it cut short, or null)
//   {"type":"done"}                             every run finished
#pragma once

#include <optional>
#include <string>

#include "tools/orvel_host/json.h"

namespace orvel::sim {

// Sends the messages of this process through the named pipe `name` from now on (without one, to standard
// output); false when it cannot be opened.
bool OpenChannel(const std::wstring& name);
// Writes one message; safe from several threads.
void SendToLauncher(const Json& message);

// Splits what arrives from the pipe into messages.
class MessageReader {
 public:
  // Adds bytes; gives back the messages completed by them, in order (a line that is no JSON object is
  // dropped).
  std::vector<Json> Add(const char* bytes, size_t size);

 private:
  std::string pending_;
};

}  // namespace orvel::sim
