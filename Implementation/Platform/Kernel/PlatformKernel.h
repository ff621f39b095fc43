// Kernel objects, waits and threads of the platform layer.
//
// Events, mutexes, point-to-point message queues and the signalled state of threads
// live in one table shared by every process of the virtual device, so a named object
// or a handle value handed from one process to another means the same object in both.
// Handle values of these objects are small device-wide numbers (below 0x100000).
// Critical sections and the interlocked operations are process-local.
#pragma once

#include <atomic>

#include "Base/PlatformTypes.h"

struct SECURITY_ATTRIBUTES;

// Error codes of the kernel calls that PlatformTypes.h does not list.
enum : DWORD {
  ERROR_PIPE_NOT_CONNECTED = 233,
  ERROR_NOT_OWNER = 288,
};

// Wait results.
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64u

#define STILL_ACTIVE 259u

// EventModify functions.
#define EVENT_PULSE 1u
#define EVENT_RESET 2u
#define EVENT_SET 3u

// Access rights (accepted; every handle may wait and change state).
#define SYNCHRONIZE 0x00100000u
#define EVENT_MODIFY_STATE 0x00000002u
#define EVENT_ALL_ACCESS 0x001F0003u
#define MUTEX_ALL_ACCESS 0x001F0001u

// Message queue flags.
#define MSGQUEUE_NOPRECOMMIT 0x00000001u
#define MSGQUEUE_ALLOW_BROKEN 0x00000002u
#define MSGQUEUE_MSGALERT 0x00000001u

struct MSGQUEUEOPTIONS {
  DWORD dwSize;         // sizeof(MSGQUEUEOPTIONS)
  DWORD dwFlags;        // MSGQUEUE_NOPRECOMMIT, MSGQUEUE_ALLOW_BROKEN
  DWORD dwMaxMessages;  // 0: no fixed count (the layer bounds it, see CreateMsgQueue)
  DWORD cbMaxMessage;   // largest message in bytes
  BOOL bReadAccess;     // TRUE: read end, FALSE: write end
};
using LPMSGQUEUEOPTIONS = MSGQUEUEOPTIONS*;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

// Process-local, re-entrant lock. The record holds the lock itself; it must not move
// between InitializeCriticalSection and DeleteCriticalSection.
struct CRITICAL_SECTION {
  alignas(16) unsigned char opaque[64];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

extern "C" {
BOOL CloseHandle(HANDLE object);  // any handle of the platform (Base/Handles.cpp)

// Events. A name that exists gives the same object and ERROR_ALREADY_EXISTS; a name
// used by another kind of object fails with ERROR_INVALID_HANDLE.
HANDLE CreateEventW(SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);  // absent: ERROR_FILE_NOT_FOUND
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL PulseEvent(HANDLE event);
BOOL EventModify(HANDLE event, DWORD function);  // EVENT_SET, EVENT_RESET, EVENT_PULSE

// Mutexes: recursive; a mutex whose owner thread or process ended is handed to the
// next waiter with WAIT_ABANDONED(+index).
HANDLE CreateMutexW(SECURITY_ATTRIBUTES* security, BOOL initialOwner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);  // not the owner: FALSE, ERROR_NOT_OWNER

// Point-to-point message queues. A handle is a read end or a write end. A read end is
// signalled while a message waits, a write end while there is room.
HANDLE CreateMsgQueue(LPCWSTR name, LPMSGQUEUEOPTIONS options);
// Opens an end (options->bReadAccess) of the queue that handle value `queue` names in
// the process `sourceProcess`. sourceProcess is that process's identifier (or
// INVALID_HANDLE_VALUE for the calling process); the open fails when that process has
// ended or the value does not name a queue of it.
HANDLE OpenMsgQueue(HANDLE sourceProcess, HANDLE queue, LPMSGQUEUEOPTIONS options);
BOOL ReadMsgQueue(HANDLE queue, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, DWORD timeout, DWORD* flags);
BOOL WriteMsgQueue(HANDLE queue, LPVOID data, DWORD dataSize, DWORD timeout, DWORD flags);
BOOL CloseMsgQueue(HANDLE queue);

// Threads (pthreads). The handle is signalled when the thread has ended.
HANDLE CreateThread(SECURITY_ATTRIBUTES* security, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);  // STILL_ACTIVE while it runs
[[noreturn]] void ExitThread(DWORD exitCode);
// Marks the thread ended with exitCode for every waiter. The host thread is not
// killed (that cannot be done safely): it runs on until it ends by itself or the
// process ends. Callers end the process right after.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Waits on any mix of events, mutexes, queue ends and threads.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);
// As WaitForMultipleObjects; WAIT_OBJECT_0 + count when the calling thread's input
// event is set (the window layer sets it when a message is posted to the thread).
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);
void Sleep(DWORD milliseconds);

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
}

// Interlocked operations on 32-bit values; each returns what the platform's does.
namespace Platform::Detail {
inline std::atomic_ref<LONG> AtomicLong(LONG volatile* target) {
  return std::atomic_ref<LONG>(*const_cast<LONG*>(target));
}
// Two's-complement addition without signed overflow: the counters wrap as on the device.
inline LONG Wrap(LONG value, LONG delta) {
  return static_cast<LONG>(static_cast<uint32_t>(value) + static_cast<uint32_t>(delta));
}
}  // namespace Platform::Detail

inline LONG InterlockedIncrement(LONG volatile* addend) {
  return Platform::Detail::Wrap(Platform::Detail::AtomicLong(addend).fetch_add(1), 1);
}
inline LONG InterlockedDecrement(LONG volatile* addend) {
  return Platform::Detail::Wrap(Platform::Detail::AtomicLong(addend).fetch_sub(1), -1);
}
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return Platform::Detail::AtomicLong(target).exchange(value);
}
inline LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value) {
  return Platform::Detail::AtomicLong(addend).fetch_add(value);
}
// Stores exchange when *destination equals comparand; returns the earlier value.
inline LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand) {
  LONG expected = comparand;
  Platform::Detail::AtomicLong(destination).compare_exchange_strong(expected, exchange);
  return expected;
}
