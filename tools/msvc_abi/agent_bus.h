// The agent's bus function, compiled in MSVC mode: it answers "log enabled" with 1, takes every log
// line's va_list back out of the variadic arguments and renders the line ("%s" wide text, "%d"/"%i" and
// "%u" 32-bit numbers, "%%"), and keeps the notifications, answering them with 0. Safe from any thread.
#pragma once

#include "tools/msvc_abi/windows_api.h"

namespace msvc_abi {

struct LogLine {
  int module;
  unsigned level;
  char file[64];
  int line;
  wchar_t text[1024];
};

struct Notification {
  int a;
  int b;
  void* c;
  int d;
};

int __cdecl AgentBus(int code, ...);

// Forgets every line, log query and notification; the call count goes on.
void ResetBus();
// Every call of the bus function so far, whatever its code.
int BusCalls();
int LineCount();
// Calls of code 0x700003 ("is this level enabled?"), and those among them whose module identifier is not
// 0x201C501 or whose level is neither 0x10000 nor 0x10001.
int LogQueries();
int StrayLogQueries();
// The line `index` (from 0), copied out under the bus's lock.
LogLine LineAt(int index);
int NotificationCount();
Notification LastNotification();
// Set by every notification; reset by ResetBus.
HANDLE NotifiedEvent();

}  // namespace msvc_abi
