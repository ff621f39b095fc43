// Attaching to the device's kernel table, its robust lock, the handle and object
// entries, and giving back the references of processes that ended.
#include "Kernel/KernelTable.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Files/FilesHooks.h"
#include "Files/PlatformFiles.h"
#include "Kernel/KernelTypes.h"
#include "Process/ProcessHooks.h"

namespace Platform::Kernel {
namespace {

// Processes of one device share objects through a mapped table. Get attaches once per process and
// claims a process slot. Callers then take CTableLock, change entries, gather waiters in a
// WakeList and normally call Wake after unlocking. A handle entry ties an object to its owning
// process, and releasing the last handle destroys the object. Sweeps look for slots whose process
// has ended and release what it held, so its entries can be used again. References between entries
// are stored as index + 1, which leaves 0 to mean none.
constexpr uint64_t kMagic = 0x4F56'4B45'524E'454Cull;  // "OVKERNEL"
constexpr uint32_t kVersion = 1;
constexpr int64_t kSweepIntervalMs = 1000;

std::atomic<bool> g_forked{false};

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The futex is the shared kind, without FUTEX_PRIVATE_FLAG, because the sleeper may be in another
// process. INT_MAX wakes every thread sleeping on the word.
void FutexWake(uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0); }

std::atomic_ref<uint32_t> Word(uint32_t& word) { return std::atomic_ref<uint32_t>(word); }

thread_local uint32_t t_tid = 0;
thread_local int t_waiterSlot = -1;

}  // namespace

uint32_t CurrentTid() {
  if (t_tid == 0) t_tid = static_cast<uint32_t>(syscall(SYS_gettid));
  return t_tid;
}

char16_t FoldNameChar(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // Latin-1 small letters lie 32 above their capitals, so 0xE9 becomes 0xC9. 0xF7 is the division
  // sign, and 0xFF has no capital within Latin-1, so both stay as they are.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

// FNV-1a constants applied to whole folded UTF-16 units, with the product wrapping at 32 bits.
// Folding first gives names that differ only in case the same hash, which FindNamed needs because
// it rejects on unequal hashes.
uint32_t NameHash(const char16_t* name, uint32_t length) {
  uint32_t hash = 2166136261u;
  for (uint32_t i = 0; i < length; ++i) {
    hash ^= FoldNameChar(name[i]);
    hash *= 16777619u;
  }
  return hash;
}

int HandleIndexOf(HANDLE value) {
  uintptr_t raw = reinterpret_cast<uintptr_t>(value);
  // Accepts multiples of 4 from 4 to 16384: 4 is index 0, 12 is index 2 and 16384 is index 4095.
  // This checks the form of the value only; the entry may be free.
  if (raw == 0 || raw % 4 != 0 || raw / 4 > kMaxHandles) return -1;
  return static_cast<int>(raw / 4 - 1);
}

void WakeList::Add(const SharedObject& object) {
  for (uint32_t i = 0; i < kWaiterWords; ++i) bits[i] |= object.waiters[i];
}

// ---------------------------------------------------------------- attaching

CKernelTable* CKernelTable::Get() {
  static CKernelTable* instance = nullptr;
  // The attach is tried once, so its error is kept and set again on each later call that finds no
  // instance.
  static DWORD attachError = ERROR_SUCCESS;
  static std::once_flag once;
  std::call_once(once, [] {
    auto* table = new CKernelTable;  // lives as long as the process: handles close during exit
    if (table->Attach() && table->Register()) {
      instance = table;
      // The child's handler only drops cached ids and sets a flag. The process slot is claimed at
      // the next Get, so a child that goes straight to exec takes none.
      pthread_atfork(nullptr, nullptr, [] {
        g_forked.store(true, std::memory_order_relaxed);
        t_waiterSlot = -1;
        t_tid = 0;
      });
    } else {
      attachError = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
      delete table;
    }
  });
  if (instance == nullptr) {
    SetLastError(attachError);
    return nullptr;
  }
  // The load keeps the usual path cheap, and the exchange lets just one thread of the child run
  // AfterFork.
  if (g_forked.load(std::memory_order_relaxed) && g_forked.exchange(false, std::memory_order_relaxed))
    instance->AfterFork();
  return instance;
}

void CKernelTable::AfterFork() {
  // The child has a table slot of its own; handles it inherited stay the parent's.
  if (!Register()) {
    std::fprintf(stderr, "kernel objects: the process table of the device is full\n");
    std::abort();
  }
}

bool CKernelTable::Attach() {
  const size_t bytes = sizeof(SharedTable);
  void* memory = MapSharedTable("kernel.shm", bytes, "kernel objects", kMagic, kVersion, [](void*) {});
  m_table = static_cast<SharedTable*>(memory);
  return m_table != nullptr;
}

bool CKernelTable::Register() {
  m_pid = static_cast<uint32_t>(getpid());
  uint64_t start = ProcessStartTime(m_pid);
  WakeList wake;
  bool registered = false;
  {
    CTableLock lock(*this);
    // A process that starts sweeps, so the table never fills with the dead.
    SweepAll(wake, true);
    for (uint32_t i = 0; i < kMaxProcesses; ++i) {
      SharedProcess& entry = m_table->processes[i];
      if (entry.pid == 0) {
        entry.pid = m_pid;
        entry.startTime = start;
        m_processSlot = i;
        registered = true;
        break;
      }
    }
  }
  Wake(wake);
  if (!registered) SetLastError(ERROR_TOO_MANY_OPEN_FILES);
  return registered;
}

// ---------------------------------------------------------------- the lock

CTableLock::CTableLock(CKernelTable& table) : m_table(table) {
  if (LockSharedTable(table.Shared().header, "kernel objects")) {
    // A process died holding the lock. The entries it was changing are simple words;
    // the table is taken as it is and the dead process's references go back at the
    // next sweep.
    table.Shared().lastSweepMs = 0;
  }
}

CTableLock::~CTableLock() { UnlockSharedTable(m_table.Shared().header); }

// ---------------------------------------------------------------- entries

int CKernelTable::AllocObject(ObjectType type) {
  // The second pass follows a forced sweep, which may have freed objects held by ended processes.
  // The object returned has refs 0 until AllocHandle counts its first handle.
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < kMaxObjects; ++i) {
      SharedObject& object = m_table->objects[i];
      if (object.type == ObjectType::Free) {
        std::memset(&object, 0, sizeof(object));
        object.type = type;
        return static_cast<int>(i);
      }
    }
    WakeList wake;
    SweepAll(wake, true);
    Wake(wake);  // under the lock: rare, and only costs the woken a short wait
  }
  return -1;
}

int CKernelTable::AllocHandle(uint32_t objectIndex, uint32_t access) {
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < kMaxHandles; ++i) {
      SharedHandle& entry = m_table->handles[i];
      if (entry.object == 0) {
        entry.object = objectIndex + 1;
        entry.process = m_processSlot + 1;
        entry.pid = m_pid;
        entry.access = access;
        SharedObject& object = m_table->objects[objectIndex];
        ++object.refs;
        OpsFor(object.type).handleOpened(object, entry);
        return static_cast<int>(i);
      }
    }
    WakeList wake;
    SweepAll(wake, true);
    Wake(wake);
  }
  return -1;
}

void CKernelTable::ReleaseHandle(uint32_t handleIndex, WakeList& wake) {
  SharedHandle& entry = m_table->handles[handleIndex];
  if (entry.object == 0) return;
  uint32_t objectIndex = entry.object - 1;
  SharedObject& object = m_table->objects[objectIndex];
  // The hook gets the entry before it is cleared, with its access bits intact. The waiters are
  // likewise copied before DestroyObject can zero them.
  OpsFor(object.type).handleClosed(object, entry);
  wake.Add(object);  // a closed end can change what waiters on a queue see
  entry = SharedHandle{};
  if (--object.refs == 0) DestroyObject(objectIndex);
}

void CKernelTable::DestroyObject(uint32_t objectIndex) {
  SharedObject& object = m_table->objects[objectIndex];
  // Pages go back first, since the memset wipes the only record of where they are. Zeroing also
  // sets the type to Free, which opens the slot for reuse.
  if (object.pageCount != 0) FreePages(object.firstPage, object.pageCount);
  std::memset(&object, 0, sizeof(object));
}

int CKernelTable::FindNamed(const char16_t* name, uint32_t length, uint32_t hash) const {
  for (uint32_t i = 0; i < kMaxObjects; ++i) {
    const SharedObject& object = m_table->objects[i];
    // Length and hash are quick filters. The folded comparison below decides, because different
    // names can share a hash.
    if (object.type == ObjectType::Free || object.nameLength != length || object.nameHash != hash) continue;
    bool same = true;
    for (uint32_t c = 0; c < length && same; ++c) same = FoldNameChar(object.name[c]) == FoldNameChar(name[c]);
    if (same) return static_cast<int>(i);
  }
  return -1;
}

// ---------------------------------------------------------------- sweeping

bool CKernelTable::SlotAlive(uint32_t slot) const {
  const SharedProcess& entry = m_table->processes[slot];
  if (entry.pid == 0) return false;
  // The pid must match too: in a forked child, Register has already set the new m_pid while
  // m_processSlot is still the parent's. By slot alone, the parent would count as alive without
  // being checked.
  if (slot == m_processSlot && entry.pid == m_pid) return true;
  return ProcessAlive(entry.pid, entry.startTime);
}

void CKernelTable::SweepHolders(uint32_t objectIndex, WakeList& wake) {
  // One bit per process slot, so a process with many handles is checked once. Slot 70 is bit 6 of
  // word 1.
  uint64_t checked[kMaxProcesses / 64] = {};
  for (uint32_t i = 0; i < kMaxHandles; ++i) {
    const SharedHandle& entry = m_table->handles[i];
    if (entry.object != objectIndex + 1 || entry.process == 0) continue;
    uint32_t slot = entry.process - 1;
    uint64_t bit = 1ull << (slot % 64);
    if ((checked[slot / 64] & bit) != 0) continue;
    checked[slot / 64] |= bit;
    if (!SlotAlive(slot)) CleanupProcess(slot, wake);
  }
}

void CKernelTable::SweepAll(WakeList& wake, bool force) {
  int64_t now = NowMs();
  // lastSweepMs is in the shared table, so the interval holds across all its processes. Their
  // steady clocks can be compared because Linux runs one monotonic clock for the system.
  if (!force && now - m_table->lastSweepMs < kSweepIntervalMs) return;
  m_table->lastSweepMs = now;
  for (uint32_t slot = 0; slot < kMaxProcesses; ++slot) {
    if (m_table->processes[slot].pid != 0 && !SlotAlive(slot)) CleanupProcess(slot, wake);
  }
}

// A registered process is judged by its slot, which also compares the start time. Without a slot,
// signal 0 probes the pid, and only ESRCH means ended, since EPERM would mean that it exists under
// another user.
bool CKernelTable::SweepIfEnded(uint32_t pid, WakeList& wake) {
  for (uint32_t slot = 0; slot < kMaxProcesses; ++slot) {
    if (m_table->processes[slot].pid != pid) continue;
    if (SlotAlive(slot)) return false;
    CleanupProcess(slot, wake);
    return true;
  }
  // Never registered, or already swept: ended unless it still runs.
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void CKernelTable::CleanupProcess(uint32_t slot, WakeList& wake) {
  const uint32_t pid = m_table->processes[slot].pid;
  for (uint32_t i = 0; i < kMaxHandles; ++i) {
    if (m_table->handles[i].object != 0 && m_table->handles[i].process == slot + 1) ReleaseHandle(i, wake);
  }
  for (uint32_t i = 0; i < kMaxObjects; ++i) {
    SharedObject& object = m_table->objects[i];
    // The handles went first, so mutexes only this process referenced are already destroyed. Those
    // left are known to others, whose waiters must wake to take them over.
    if (object.type == ObjectType::Mutex && object.ownerPid == pid && object.ownerTid != 0) {
      object.ownerPid = 0;
      object.ownerTid = 0;
      object.recursion = 0;
      object.abandoned = 1;
      wake.Add(object);
    }
  }
  for (uint32_t w = 0; w < kMaxWaiters; ++w) {
    if (m_table->waiters[w].pid == pid) FreeWaiterSlot(w);
  }
  // Cleared last, because the loops above find the process's entries by its slot and pid.
  m_table->processes[slot] = SharedProcess{};
}

// Matches the thread id as well and leaves handles open, so mutexes owned by other threads of the
// process are untouched.
void CKernelTable::AbandonMutexesOf(uint32_t pid, uint32_t tid, WakeList& wake) {
  for (uint32_t i = 0; i < kMaxObjects; ++i) {
    SharedObject& object = m_table->objects[i];
    if (object.type == ObjectType::Mutex && object.ownerPid == pid && object.ownerTid == tid) {
      object.ownerPid = 0;
      object.ownerTid = 0;
      object.recursion = 0;
      object.abandoned = 1;
      wake.Add(object);
    }
  }
}

// ---------------------------------------------------------------- message storage

int CKernelTable::AllocPages(uint32_t count) {
  // First fit: run counts the free pages in a row that end at the current page. With count 3 and
  // pages 4 to 6 free after a used page 3, run reaches 3 at page 6 and first is 6 + 1 - 3 = 4.
  uint32_t run = 0;
  for (uint32_t page = 0; page < kArenaPages; ++page) {
    bool used = (m_table->arenaMap[page / 64] & (1ull << (page % 64))) != 0;
    run = used ? 0 : run + 1;
    if (run == count) {
      uint32_t first = page + 1 - count;
      for (uint32_t p = first; p <= page; ++p) m_table->arenaMap[p / 64] |= 1ull << (p % 64);
      return static_cast<int>(first);
    }
  }
  return -1;
}

void CKernelTable::FreePages(uint32_t first, uint32_t count) {
  for (uint32_t p = first; p < first + count; ++p) m_table->arenaMap[p / 64] &= ~(1ull << (p % 64));
}

// ---------------------------------------------------------------- waiters

int CKernelTable::OwnWaiterSlot() const { return t_waiterSlot; }

int CKernelTable::WaiterSlot() {
  // A thread keeps its slot from one wait to the next until FreeWaiterSlot gives it back.
  if (t_waiterSlot >= 0) return t_waiterSlot;
  for (uint32_t w = 0; w < kMaxWaiters; ++w) {
    SharedWaiter& waiter = m_table->waiters[w];
    if (waiter.pid == 0) {
      waiter.pid = m_pid;
      waiter.tid = CurrentTid();
      waiter.pulsedObject = 0;
      t_waiterSlot = static_cast<int>(w);
      return t_waiterSlot;
    }
  }
  return -1;
}

void CKernelTable::FreeWaiterSlot(uint32_t slot) {
  const uint64_t mask = ~(1ull << (slot % 64));
  // A bit left behind would wake the slot's next owner for objects it never waited on.
  for (SharedObject& object : m_table->objects) object.waiters[slot / 64] &= mask;
  SharedWaiter& waiter = m_table->waiters[slot];
  waiter.pid = 0;
  waiter.tid = 0;
  waiter.pulsedObject = 0;
  // The word is advanced, not reset, so a futex wait begun with the old value does not sleep on.
  Word(waiter.word).fetch_add(1, std::memory_order_release);
  // The slot may belong to another thread or an ended process, so the cached number is dropped
  // only if it is this one.
  if (t_waiterSlot == static_cast<int>(slot)) t_waiterSlot = -1;
}

void CKernelTable::Wake(const WakeList& wake) {
  for (uint32_t i = 0; i < kWaiterWords; ++i) {
    uint64_t bits = wake.bits[i];
    while (bits != 0) {
      // Takes the lowest set bit, which the next line clears: binary 1010 gives bits 1 and 3. Bit
      // 5 of word 2 is waiter slot 2 * 64 + 5 = 133.
      uint32_t bit = static_cast<uint32_t>(__builtin_ctzll(bits));
      bits &= bits - 1;
      // After the lock: the waiter read its word under the lock before it slept, so
      // this bump makes its futex wait return even if it has not slept yet.
      uint32_t& word = m_table->waiters[i * 64 + bit].word;
      Word(word).fetch_add(1, std::memory_order_release);
      FutexWake(&word);
    }
  }
}

}  // namespace Platform::Kernel
