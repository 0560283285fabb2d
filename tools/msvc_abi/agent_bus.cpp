/*
 * Plays the host's callback for the plug-in and records what arrives, so the test cases can read
 * it back afterwards. AgentBus picks the argument types by code, renders a log line or copies a
 * notification, and stores it in the file's static state. One spin lock guards that state, apart
 * from the call counter, which is atomic by itself. A case calls ResetBus before a run and uses
 * the reading functions, which return copies, during or after it.
 */
#include "tools/msvc_abi/agent_bus.h"

#include "tools/msvc_abi/agent_interfaces.h"
#include "tools/msvc_abi/freestanding.h"

namespace msvc_abi {
namespace {

constexpr int kMaxLines = 64;

// Counted outside the lock and never reset, so callers compare two readings to see whether calls
// came in between.
int busCalls;
int lock;
LogLine lines[kMaxLines];
int lineCount;
int logQueries;
int strayLogQueries;
Notification lastNotification;
int notificationCount;
HANDLE notified;

// Spins with Sleep(0) until the exchange finds 0. It is not reentrant: a thread that takes it
// twice waits for itself forever.
class BusLock {
 public:
  BusLock() {
    while (__atomic_exchange_n(&lock, 1, __ATOMIC_ACQUIRE) != 0)
      Sleep(0);
  }
  ~BusLock() { __atomic_store_n(&lock, 0, __ATOMIC_RELEASE); }
};

// Keeps one unit for the terminator: with capacity 4, three units are stored and later ones are
// dropped, leaving the text terminated after each call.
void Append(wchar_t* out, int capacity, int& length, wchar_t unit) {
  if (length + 1 < capacity)
    out[length++] = unit;
  out[length] = 0;
}

void AppendNumber(wchar_t* out, int capacity, int& length, unsigned value, bool negative) {
  wchar_t digits[12];
  int count = 0;
  // Digits come out lowest first and are appended in reverse; the do loop makes 0 print as "0".
  do {
    digits[count++] = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (negative)
    Append(out, capacity, length, L'-');
  while (count > 0)
    Append(out, capacity, length, digits[--count]);
}

// The host's wide printf over the line's own va_list.
void FormatLine(wchar_t* out, int capacity, const wchar_t* format, __builtin_va_list args) {
  int length = 0;
  out[0] = 0;
  for (const wchar_t* p = format; p != nullptr && *p != 0; ++p) {
    if (*p != L'%' || p[1] == 0) {
      Append(out, capacity, length, *p);
      continue;
    }
    const wchar_t conversion = *++p;
    if (conversion == L's') {
      const wchar_t* text = __builtin_va_arg(args, const wchar_t*);
      for (const wchar_t* t = text != nullptr ? text : L"(null)"; *t != 0; ++t)
        Append(out, capacity, length, *t);
    } else if (conversion == L'd' || conversion == L'i') {
      const int value = __builtin_va_arg(args, int);
      // Subtracting in unsigned arithmetic also handles the smallest int: -2147483648 gives
      // 2147483648 with a minus sign, without signed overflow.
      AppendNumber(out, capacity, length, value < 0 ? 0u - static_cast<unsigned>(value) : value, value < 0);
    } else if (conversion == L'u') {
      AppendNumber(out, capacity, length, __builtin_va_arg(args, unsigned), false);
    } else {
      // An unknown conversion is printed as it stands and takes no argument; "%%" gives a single
      // percent sign.
      if (conversion != L'%')
        Append(out, capacity, length, L'%');
      Append(out, capacity, length, conversion);
    }
  }
}

}  // namespace

int __cdecl AgentBus(int code, ...) {
  __atomic_fetch_add(&busCalls, 1, __ATOMIC_SEQ_CST);
  __builtin_va_list args;
  __builtin_va_start(args, code);
  int answer = 0;
  if (code == 0x700003) {
    const int module = __builtin_va_arg(args, int);
    const unsigned level = __builtin_va_arg(args, unsigned);
    BusLock hold;
    ++logQueries;
    if (module != kModuleId || (level != 0x10000 && level != 0x10001))
      ++strayLogQueries;
    answer = 1;
  } else if (code == 0x700002) {
    LogLine line;
    line.module = __builtin_va_arg(args, int);
    line.level = __builtin_va_arg(args, unsigned);
    CopyText(line.file, static_cast<int>(sizeof line.file), __builtin_va_arg(args, const char*));
    line.line = __builtin_va_arg(args, int);
    const wchar_t* format = __builtin_va_arg(args, const wchar_t*);
    // The line is rendered before the lock is taken, so other threads wait only for the copy into
    // the array.
    FormatLine(line.text, static_cast<int>(sizeof line.text / sizeof line.text[0]), format,
               __builtin_va_arg(args, __builtin_va_list));
    BusLock hold;
    // Once 64 lines are held, further ones are dropped, though busCalls still counts them.
    if (lineCount < kMaxLines)
      lines[lineCount++] = line;
  } else if (code == 259) {
    Notification notification;
    notification.a = __builtin_va_arg(args, int);
    notification.b = __builtin_va_arg(args, int);
    notification.c = __builtin_va_arg(args, void*);
    notification.d = __builtin_va_arg(args, int);
    {
      // This scope must end before NotifiedEvent takes the same lock. Storing before SetEvent lets
      // a woken waiter find the notification.
      BusLock hold;
      lastNotification = notification;
      ++notificationCount;
    }
    SetEvent(NotifiedEvent());
  }
  __builtin_va_end(args);
  return answer;
}

void ResetBus() {
  BusLock hold;
  lineCount = 0;
  logQueries = 0;
  strayLogQueries = 0;
  notificationCount = 0;
  lastNotification = {};
  // Uses the handle directly, because NotifiedEvent would wait for the lock already held here.
  if (notified != nullptr)
    ResetEvent(notified);
}

int BusCalls() {
  return __atomic_load_n(&busCalls, __ATOMIC_SEQ_CST);
}

int LineCount() {
  BusLock hold;
  return lineCount;
}

LogLine LineAt(int index) {
  BusLock hold;
  return index >= 0 && index < lineCount ? lines[index] : LogLine{};
}

int LogQueries() {
  BusLock hold;
  return logQueries;
}

int StrayLogQueries() {
  BusLock hold;
  return strayLogQueries;
}

int NotificationCount() {
  BusLock hold;
  return notificationCount;
}

Notification LastNotification() {
  BusLock hold;
  return lastNotification;
}

HANDLE NotifiedEvent() {
  BusLock hold;
  if (notified == nullptr)  // made once, lives as long as the process
    notified = CreateEventW(nullptr, 1, 0, nullptr);
  // A manual-reset event, initially unset: it stays set after a wait until ResetBus clears it.
  return notified;
}

}  // namespace msvc_abi
