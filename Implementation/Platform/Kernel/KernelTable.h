// The device-wide kernel table: its layout in the shared-memory file of the device
// and the per-process access to it (attach, the robust lock, handles, sweeping of
// processes that ended, waking of waiters).
//
// Everything in SharedTable is read and written only while CTableLock is held; the
// waiters' futex words are the one exception (the kernel reads them), and they are
// touched through atomics.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <cstdint>

#include "Base/PlatformTypes.h"
#include "Files/FilesHooks.h"

namespace Platform::Kernel {

constexpr uint32_t kMaxObjects = 1024;
constexpr uint32_t kMaxHandles = 4096;  // values (index + 1) * 4 stay far below 0x100000
constexpr uint32_t kMaxProcesses = 256;
constexpr uint32_t kMaxWaiters = 512;  // threads blocked in a wait at one time, device-wide
constexpr uint32_t kWaiterWords = kMaxWaiters / 64;
constexpr uint32_t kArenaPageBytes = 256;
constexpr uint32_t kArenaPages = 65536;  // 16 MiB of message storage
constexpr uint32_t kMaxQueueBytes = 4u * 1024u * 1024u;
constexpr uint32_t kUnboundedQueueMessages = 256;
constexpr uint32_t kNameCapacity = MAX_PATH + 1;

enum class ObjectType : uint32_t { Free = 0, Event, Mutex, Queue, Thread, Process };

// Handle access bits.
constexpr uint32_t kAccessQueueRead = 1;
constexpr uint32_t kAccessQueueWrite = 2;
constexpr uint32_t kAccessInternal = 4;  // held by the layer itself, not handed to callers

struct SharedObject {
  ObjectType type;
  uint32_t refs;  // handle entries naming the object
  uint32_t nameHash;
  uint32_t nameLength;  // 0: unnamed
  char16_t name[kNameCapacity];
  // Event, thread and process: signalled state.
  uint32_t signalled;
  uint32_t manualReset;
  uint32_t inputThread;  // event: the thread whose input event it is, else 0
  // Mutex.
  uint32_t ownerPid;
  uint32_t ownerTid;
  uint32_t recursion;
  uint32_t abandoned;
  // Thread and process.
  uint32_t pid;
  uint32_t tid;
  uint32_t exitCode;
  uint32_t exitCodeSet;
  // Queue.
  uint32_t queueFlags;
  uint32_t maxMessages;
  uint32_t maxMessageBytes;
  uint32_t slotBytes;
  uint32_t firstPage;
  uint32_t pageCount;
  uint32_t head;
  uint32_t count;
  uint32_t readers;
  uint32_t writers;
  // Threads waiting on the object (bit i: waiter slot i).
  uint64_t waiters[kWaiterWords];
};

struct SharedHandle {
  uint32_t object;   // object index + 1; 0: free entry
  uint32_t process;  // process slot + 1 of the owner
  uint32_t pid;
  uint32_t access;
};

struct SharedProcess {
  uint32_t pid;  // 0: free slot
  uint32_t reserved;
  uint64_t startTime;  // from /proc/<pid>/stat, tells a reused pid apart
};

struct SharedWaiter {
  uint32_t word;  // futex word, bumped by every wake
  uint32_t pid;   // 0: free slot
  uint32_t tid;
  uint32_t pulsedObject;  // object index + 1 pulsed while this waiter waited on it
};

struct SharedTable {
  SharedTableHeader header;
  int64_t lastSweepMs;
  SharedProcess processes[kMaxProcesses];
  SharedWaiter waiters[kMaxWaiters];
  SharedHandle handles[kMaxHandles];
  SharedObject objects[kMaxObjects];
  uint64_t arenaMap[kArenaPages / 64];
  alignas(4096) unsigned char arena[static_cast<size_t>(kArenaPages) * kArenaPageBytes];
};

// Bits of waiter slots to wake once the lock is released.
struct WakeList {
  uint64_t bits[kWaiterWords] = {};
  void Add(const SharedObject& object);
};

// The calling process's view of the table. Get() attaches on first use (to the device's
// shared file, or to process-private memory when no device root is set) and returns
// null with the last error set when that fails.
class CKernelTable {
public:
  static CKernelTable* Get();

  SharedTable& Shared() { return *m_table; }
  uint32_t ProcessSlot() const { return m_processSlot; }
  uint32_t Pid() const { return m_pid; }

  // Bumps and wakes the futex words of the waiters in wake; called after the lock is
  // released (a waiter read its word under the lock, so it cannot miss the bump).
  void Wake(const WakeList& wake);
  // In a child made by fork: a process slot of its own.
  void AfterFork();

  // --- everything below requires the lock ---
  // Free object index, or -1 (the caller sets ERROR_NOT_ENOUGH_MEMORY / ERROR_OUTOFMEMORY).
  int AllocObject(ObjectType type);
  // New handle entry of this process for object; -1 when the table is full.
  int AllocHandle(uint32_t objectIndex, uint32_t access);
  void ReleaseHandle(uint32_t handleIndex, WakeList& wake);
  int FindNamed(const char16_t* name, uint32_t length, uint32_t hash) const;
  // Gives back the references of ended processes that hold handles to object.
  void SweepHolders(uint32_t objectIndex, WakeList& wake);
  // Gives back the references of every ended process (at most once a second unless forced).
  void SweepAll(WakeList& wake, bool force);
  // The process of pid has ended (its references are given back then); false while it runs.
  bool SweepIfEnded(uint32_t pid, WakeList& wake);
  // Marks every mutex the thread owns as abandoned.
  void AbandonMutexesOf(uint32_t pid, uint32_t tid, WakeList& wake);
  // Message storage: first page of a run, or -1.
  int AllocPages(uint32_t count);
  void FreePages(uint32_t first, uint32_t count);
  unsigned char* Page(uint32_t page) { return m_table->arena + static_cast<size_t>(page) * kArenaPageBytes; }
  // Waiter slot of the calling thread (allocated once per thread); -1 when none is free.
  int WaiterSlot();
  int OwnWaiterSlot() const;  // -1 when the calling thread has none
  void FreeWaiterSlot(uint32_t slot);

private:
  CKernelTable() = default;
  bool Attach();
  bool Register();
  void CleanupProcess(uint32_t slot, WakeList& wake);
  void DestroyObject(uint32_t objectIndex);
  bool SlotAlive(uint32_t slot) const;

  SharedTable* m_table = nullptr;
  uint32_t m_processSlot = 0;
  uint32_t m_pid = 0;
};

// Holds the table's robust lock; a lock left by a process that died is taken over.
class CTableLock {
public:
  explicit CTableLock(CKernelTable& table);
  ~CTableLock();
  CTableLock(const CTableLock&) = delete;
  CTableLock& operator=(const CTableLock&) = delete;

private:
  CKernelTable& m_table;
};

// Upper-cases the letters that matter for object names (ASCII and Latin-1).
char16_t FoldNameChar(char16_t c);
uint32_t NameHash(const char16_t* name, uint32_t length);

// Linux thread id of the calling thread (cached).
uint32_t CurrentTid();

// Handle values: (index + 1) * 4.
inline HANDLE HandleValue(uint32_t handleIndex) {
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handleIndex + 1) * 4u);
}
// Handle index for a value, or -1 when it cannot be a kernel handle.
int HandleIndexOf(HANDLE value);

}  // namespace Platform::Kernel
