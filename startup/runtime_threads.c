// The thread primitives that the static C++ runtime calls, over the system's own: orvel.dll links these in
// place of the toolchain's winpthreads.
//
// The toolchain's libstdc++ and libgcc are built for POSIX threads and call nine pthread functions: locks
// (the unwinder's table list, the exception pool, emulated thread-local storage, std::mutex, and a
// recursive one for thread-safe statics), a condition variable and once-flags, and one key (the emulated
// thread-local storage that holds each thread's exception state). winpthreads, which would supply them, keeps
// a descriptor with an event and a thread handle for every thread that calls it, semaphores for contended
// locks and the key's data, and frees none of it when the module is unloaded while those threads live on:
// each load and unload of the plug-in would leave them in the host. Here a lock is an SRWLOCK, a condition
// variable a CONDITION_VARIABLE and a once-flag an INIT_ONCE, each in place of the runtime's own word, which
// owns nothing; a key is a TLS slot whose values this file keeps a list of, so that it can run the key's
// destructor when a thread ends and, when the module is unloaded, for every thread still holding a value.
//
// Only what the runtime uses is defined: default and recursive locks, no attributes. A part of the runtime
// that needed another pthread function would pull a member of winpthreads into the link, and that member's
// own definitions of these functions would then fail it as defined twice.
#include <windows.h>

#include <errno.h>
#include <pthread.h>
#include <stdint.h>

#include "runtime_threads.h"

_Static_assert(sizeof(pthread_mutex_t) == sizeof(SRWLOCK), "a lock is an SRWLOCK in place");
_Static_assert(sizeof(pthread_cond_t) == sizeof(CONDITION_VARIABLE), "a condition is one in place");
_Static_assert(sizeof(pthread_once_t) == sizeof(INIT_ONCE), "a once-flag is an INIT_ONCE in place");
// The system's objects (SRWLOCK_INIT, CONDITION_VARIABLE_INIT, INIT_ONCE_STATIC_INIT) start as zero, as
// PTHREAD_ONCE_INIT does.
_Static_assert(PTHREAD_ONCE_INIT == 0, "a once-flag starts as an INIT_ONCE does");

// The runtime's static initialisers (PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER) are -1; the
// system's objects start as 0. The first use turns the one into the other; a word already in use is never
// -1 (an SRWLOCK or CONDITION_VARIABLE of all ones would point into the kernel's half of the address space).
static void* InPlace(intptr_t* word) {
  InterlockedCompareExchangePointer((void* volatile*)word, (void*)0, (void*)(intptr_t)-1);
  return word;
}

// A recursive lock (PTHREAD_RECURSIVE_MUTEX_INITIALIZER: the runtime's lock of thread-safe statics)
// needs an owner and a depth beside its SRWLOCK, which its word has no room for: the word then points to
// one of these records, in the module's own data, so that nothing is allocated and nothing outlives it.
enum { kRecursiveCapacity = 8 };
static const intptr_t kRecursiveInitialiser = PTHREAD_RECURSIVE_MUTEX_INITIALIZER;

struct RecursiveLock {
  SRWLOCK lock;
  volatile LONG owner;  // the owning thread's identifier, 0 when free
  unsigned depth;
};

static struct RecursiveLock recursiveLocks[kRecursiveCapacity];
static LONG recursiveCount;
static SRWLOCK recursiveClaim = SRWLOCK_INIT;

// The record behind `mutex`, claiming one on first use; null for a lock of the default kind.
static struct RecursiveLock* RecursiveRecord(pthread_mutex_t* mutex) {
  intptr_t word = *(volatile intptr_t*)mutex;
  if (word == kRecursiveInitialiser) {
    AcquireSRWLockExclusive(&recursiveClaim);
    word = *(volatile intptr_t*)mutex;
    if (word == kRecursiveInitialiser && recursiveCount < kRecursiveCapacity) {
      word = (intptr_t)&recursiveLocks[recursiveCount++];
      InterlockedExchangePointer((void* volatile*)mutex, (void*)word);
    }
    ReleaseSRWLockExclusive(&recursiveClaim);
  }
  const struct RecursiveLock* first = &recursiveLocks[0];
  const struct RecursiveLock* end = &recursiveLocks[kRecursiveCapacity];
  if ((uintptr_t)word >= (uintptr_t)first && (uintptr_t)word < (uintptr_t)end)
    return (struct RecursiveLock*)word;
  return NULL;
}

int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes) {
  if (attributes != NULL)
    return EINVAL;  // only default locks are made at run time
  *mutex = 0;
  return 0;
}

int pthread_mutex_destroy(pthread_mutex_t* mutex) {
  (void)mutex;  // an SRWLOCK holds nothing, and a record belongs to the module
  return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  if (*(volatile intptr_t*)mutex == PTHREAD_ERRORCHECK_MUTEX_INITIALIZER)
    return EINVAL;  // an error-checking lock: not used by the runtime, not supplied
  struct RecursiveLock* record = RecursiveRecord(mutex);
  if (record == NULL) {
    if (*(volatile intptr_t*)mutex == kRecursiveInitialiser)
      return EAGAIN;  // no record left
    AcquireSRWLockExclusive((PSRWLOCK)InPlace(mutex));
    return 0;
  }
  const LONG self = (LONG)GetCurrentThreadId();
  if (record->owner == self) {
    ++record->depth;
    return 0;
  }
  AcquireSRWLockExclusive(&record->lock);
  InterlockedExchange(&record->owner, self);
  record->depth = 1;
  return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* mutex) {
  struct RecursiveLock* record = RecursiveRecord(mutex);
  if (record == NULL) {
    ReleaseSRWLockExclusive((PSRWLOCK)mutex);
    return 0;
  }
  if (--record->depth == 0) {
    InterlockedExchange(&record->owner, 0);
    ReleaseSRWLockExclusive(&record->lock);
  }
  return 0;
}

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
  PCONDITION_VARIABLE variable = (PCONDITION_VARIABLE)InPlace(condition);
  struct RecursiveLock* record = RecursiveRecord(mutex);
  if (record == NULL) {
    SleepConditionVariableSRW(variable, (PSRWLOCK)InPlace(mutex), INFINITE, 0);
    return 0;
  }
  // The wait gives the lock up whatever its depth and takes it back at that depth.
  const unsigned depth = record->depth;
  const LONG self = record->owner;
  InterlockedExchange(&record->owner, 0);
  SleepConditionVariableSRW(variable, &record->lock, INFINITE, 0);
  InterlockedExchange(&record->owner, self);
  record->depth = depth;
  return 0;
}

int pthread_cond_broadcast(pthread_cond_t* condition) {
  WakeAllConditionVariable((PCONDITION_VARIABLE)InPlace(condition));
  return 0;
}

static BOOL CALLBACK RunOnce(PINIT_ONCE once, PVOID function, PVOID* context) {
  (void)once;
  (void)context;
  ((void (*)(void))function)();
  return TRUE;
}

int pthread_once(pthread_once_t* once, void (*function)(void)) {
  InitOnceExecuteOnce((PINIT_ONCE)once, RunOnce, (PVOID)function, NULL);
  return 0;
}

// Keys: the runtime creates one (emulated thread-local storage); a few more are room enough.
enum { kKeyCapacity = 4 };

struct Key {
  DWORD slot;
  void (*destructor)(void*);
};

// A value with a destructor that a thread holds under a key, so that the unload can reach it.
struct HeldValue {
  struct HeldValue* next;
  pthread_key_t key;
  DWORD thread;
  void* value;
};

static struct Key keys[kKeyCapacity];
static LONG keyCount;
static SRWLOCK heldLock = SRWLOCK_INIT;
static struct HeldValue* held;

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  const DWORD slot = TlsAlloc();
  if (slot == TLS_OUT_OF_INDEXES)
    return EAGAIN;
  AcquireSRWLockExclusive(&heldLock);
  const LONG index = keyCount;
  if (index < kKeyCapacity) {
    keys[index].slot = slot;
    keys[index].destructor = destructor;
    keyCount = index + 1;
  }
  ReleaseSRWLockExclusive(&heldLock);
  if (index >= kKeyCapacity) {
    TlsFree(slot);
    return EAGAIN;
  }
  *key = (pthread_key_t)index;
  return 0;
}

// TlsGetValue clears the thread's last error; the runtime may run between a failed system call and the
// caller's reading of its error (an exception's state is looked up through this key), so it is kept.
void* pthread_getspecific(pthread_key_t key) {
  if (key >= kKeyCapacity)
    return NULL;
  const DWORD lastError = GetLastError();
  void* value = TlsGetValue(keys[key].slot);
  SetLastError(lastError);
  return value;
}

// Removes and answers the held entry of `thread` under `key`; null when there is none. With heldLock.
static struct HeldValue* TakeHeld(pthread_key_t key, DWORD thread) {
  for (struct HeldValue** link = &held; *link != NULL; link = &(*link)->next) {
    struct HeldValue* entry = *link;
    if (entry->key == key && entry->thread == thread) {
      *link = entry->next;
      return entry;
    }
  }
  return NULL;
}

int pthread_setspecific(pthread_key_t key, const void* value) {
  if (key >= kKeyCapacity)
    return EINVAL;
  const DWORD lastError = GetLastError();
  if (!TlsSetValue(keys[key].slot, (void*)value))
    return ENOMEM;
  SetLastError(lastError);
  if (keys[key].destructor == NULL)
    return 0;
  const DWORD thread = GetCurrentThreadId();
  AcquireSRWLockExclusive(&heldLock);
  struct HeldValue* entry = TakeHeld(key, thread);
  if (value != NULL) {
    if (entry == NULL)
      entry = (struct HeldValue*)HeapAlloc(GetProcessHeap(), 0, sizeof *entry);
    if (entry != NULL) {
      entry->key = key;
      entry->thread = thread;
      entry->value = (void*)value;
      entry->next = held;
      held = entry;
    }
  } else if (entry != NULL) {
    HeapFree(GetProcessHeap(), 0, entry);
    entry = NULL;
  }
  ReleaseSRWLockExclusive(&heldLock);
  return value != NULL && entry == NULL ? ENOMEM : 0;
}

// POSIX's bound on the rounds of destructors at a thread's end (a destructor may set values again).
enum { kDestructorRounds = 4 };

void OrvelRuntimeThreadEnding(void) {
  const DWORD thread = GetCurrentThreadId();
  for (int round = 0; round < kDestructorRounds; ++round) {
    int ran = 0;
    for (LONG key = 0; key < keyCount; ++key) {
      if (keys[key].destructor == NULL)
        continue;
      AcquireSRWLockExclusive(&heldLock);
      struct HeldValue* entry = TakeHeld((pthread_key_t)key, thread);
      ReleaseSRWLockExclusive(&heldLock);
      if (entry == NULL)
        continue;
      void* value = entry->value;
      HeapFree(GetProcessHeap(), 0, entry);
      TlsSetValue(keys[key].slot, NULL);
      keys[key].destructor(value);
      ran = 1;
    }
    if (!ran)
      return;
  }
}

// The exception pool of libstdc++ (one block from the C runtime's heap, allocated at load); freeing it is
// the runtime's own job, which it leaves to whoever ends the program.
extern void FreeRuntimePool(void) __asm__("__ZN9__gnu_cxx9__freeresEv");

void OrvelRuntimeUnloaded(void) {
  // No code of the module runs any more: the workers it started kept it loaded until they ended. The
  // values other threads still hold are theirs only through slots that go now.
  AcquireSRWLockExclusive(&heldLock);
  struct HeldValue* entries = held;
  held = NULL;
  ReleaseSRWLockExclusive(&heldLock);
  while (entries != NULL) {
    struct HeldValue* entry = entries;
    entries = entry->next;
    keys[entry->key].destructor(entry->value);
    HeapFree(GetProcessHeap(), 0, entry);
  }
  for (LONG key = 0; key < keyCount; ++key)
    TlsFree(keys[key].slot);
  keyCount = 0;
  FreeRuntimePool();
}
