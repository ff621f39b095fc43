// Waiting on kernel objects, and the wait functions of the platform.
#include "Kernel/KernelWait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <sched.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>

#include "Kernel/KernelHandle.h"
#include "Kernel/KernelHooks.h"
#include "Kernel/KernelThreadState.h"
#include "Kernel/KernelTypes.h"
#include "Kernel/PlatformKernel.h"

namespace Platform::Kernel {
namespace {

// Turns an array of handles and a time-out into a WAIT_ value. The platform functions resolve the
// handles to table indexes and pass them to one loop, which on each pass tries to satisfy the wait
// under the table lock and, failing that, sleeps briefly with the lock released. Objects are
// consumed only in the pass that ends the wait, so a wake-up is just a reason to look again. The
// waiter's bits on the objects are set before its first futex sleep and cleared when the wait
// ends.
constexpr uint32_t kNoResult = 0xFFFFFFFEu;
// A waiter wakes at least this often to give back the references of processes that
// ended without a word; a wait that involves a mutex of another process looks at its
// owner more often, so an abandoned mutex is handed on promptly.
constexpr int64_t kSafetySliceMs = 1000;
constexpr int64_t kOwnerPollMs = 50;

// The steady clock keeps deadlines unaffected by changes to the wall clock.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// False when the time ran out.
bool FutexWait(uint32_t* word, uint32_t expected, int64_t milliseconds) {
  timespec relative{static_cast<time_t>(milliseconds / 1000), static_cast<long>((milliseconds % 1000) * 1000000)};
  // A changed word (EAGAIN) or a signal (EINTR) counts as a wake-up, since the caller checks the
  // objects again anyway. The futex is not the process-private kind because wakers may be in other
  // processes.
  return syscall(SYS_futex, word, FUTEX_WAIT, expected, &relative, nullptr, 0) == 0 || errno != ETIMEDOUT;
}

// Borrows the index array, which must outlive the set. The methods read and change shared entries
// without locking, so the caller holds the table lock around them.
class CWaitSet {
public:
  CWaitSet(CKernelTable& table, const uint32_t* handles, uint32_t count, bool waitAll, int inputIndex)
      : m_table(table), m_handles(handles), m_count(count), m_waitAll(waitAll), m_inputIndex(inputIndex) {}

  SharedObject& ObjectAt(uint32_t handleIndex) {
    // Object numbers in handle entries start at 1, so the entry must be in use: a 0 here would
    // index before the array.
    return m_table.Shared().objects[m_table.Shared().handles[handleIndex].object - 1];
  }

  bool Signalled(uint32_t handleIndex, const Actor& actor) {
    const SharedHandle& entry = m_table.Shared().handles[handleIndex];
    const SharedObject& object = m_table.Shared().objects[entry.object - 1];
    if (OpsFor(object.type).signalled(object, entry, actor)) return true;
    // A pulse reaches the threads that were waiting on the event at that moment.
    return actor.waiterSlot >= 0 && object.type == ObjectType::Event &&
           m_table.Shared().waiters[actor.waiterSlot].pulsedObject == entry.object;
  }

  // With the lock: the wait's result when it is satisfied now (and takes what it consumes).
  uint32_t TrySatisfy(const Actor& actor) {
    if (m_waitAll && m_count > 0) {
      bool all = true;
      for (uint32_t i = 0; i < m_count && all; ++i) all = Signalled(m_handles[i], actor);
      // Nothing is taken until every object is signalled, so a partly satisfied wait-all leaves
      // the others untouched.
      if (all) {
        uint32_t result = WAIT_OBJECT_0;
        for (uint32_t i = 0; i < m_count; ++i) {
          SharedObject& object = ObjectAt(m_handles[i]);
          // satisfy stands first in the condition so that it runs for each object; only the first
          // abandoned mutex is reported. With abandoned mutexes at 1 and 2 the result is 0x81, yet
          // both are taken.
          if (OpsFor(object.type).satisfy(object, actor) && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + i;
          NoteTaken(object);
        }
        return result;
      }
    } else {
      // The lowest signalled position wins, and only that object is consumed.
      for (uint32_t i = 0; i < m_count; ++i) {
        if (Signalled(m_handles[i], actor)) return Take(m_handles[i], actor, i);
      }
    }
    // Input ends the wait by itself, even when waitAll is set and the other objects are not ready.
    if (m_inputIndex >= 0 && Signalled(static_cast<uint32_t>(m_inputIndex), actor))
      return Take(static_cast<uint32_t>(m_inputIndex), actor, m_count);
    return kNoResult;
  }

  void Mark(int waiterSlot, bool on) {
    // One bit per waiter slot in 64-bit words: slot 70 is bit 6 of word 1.
    const uint32_t word = static_cast<uint32_t>(waiterSlot) / 64;
    const uint64_t bit = 1ull << (static_cast<uint32_t>(waiterSlot) % 64);
    for (uint32_t i = 0; i <= m_count; ++i) {
      if (i == m_count && m_inputIndex < 0) break;
      uint32_t handleIndex = i < m_count ? m_handles[i] : static_cast<uint32_t>(m_inputIndex);
      SharedObject& object = ObjectAt(handleIndex);
      if (on)
        object.waiters[word] |= bit;
      else
        object.waiters[word] &= ~bit;
    }
  }

  // Pids of other processes that own a mutex of the set (at most a few are kept).
  uint32_t ForeignOwners(const Actor& actor, uint32_t* pids, uint32_t capacity) {
    uint32_t found = 0;
    for (uint32_t i = 0; i < m_count && found < capacity; ++i) {
      const SharedObject& object = ObjectAt(m_handles[i]);
      // Mutexes owned by this process's own threads are left out. A pid may appear twice when it
      // owns two of the mutexes.
      if (object.type == ObjectType::Mutex && object.ownerTid != 0 && object.ownerPid != actor.pid)
        pids[found++] = object.ownerPid;
    }
    return found;
  }

private:
  uint32_t Take(uint32_t handleIndex, const Actor& actor, uint32_t position) {
    SharedObject& object = ObjectAt(handleIndex);
    bool abandoned = OpsFor(object.type).satisfy(object, actor);
    NoteTaken(object);
    return abandoned ? WAIT_ABANDONED_0 + position : WAIT_OBJECT_0 + position;
  }

  static void NoteTaken(const SharedObject& object) {
    // Owning a mutex obliges the thread to run its clean-up at the end, which abandons what it
    // still holds.
    if (object.type == ObjectType::Mutex) ArmThreadCleanup();
  }

  CKernelTable& m_table;
  const uint32_t* m_handles;
  uint32_t m_count;
  bool m_waitAll;
  int m_inputIndex;
};

}  // namespace

DWORD WaitOnHandles(CKernelTable& table, const uint32_t* handleIndexes, uint32_t count, bool waitAll,
                    DWORD milliseconds, int inputIndex) {
  CWaitSet set(table, handleIndexes, count, waitAll, inputIndex);
  Actor actor{table.Pid(), CurrentTid(), -1};
  const bool forever = milliseconds == INFINITE;
  const int64_t deadline = forever ? 0 : NowMs() + milliseconds;
  bool marked = false;
  bool sliceExpired = false;
  for (;;) {
    uint32_t result = kNoResult;
    uint32_t seq = 0;
    uint32_t owners[4];
    uint32_t ownerCount = 0;
    int64_t slice = 0;
    WakeList wake;
    {
      CTableLock lock(table);
      // Sweeping before the attempt lets this same pass take a mutex that the sweep has just
      // released.
      if (sliceExpired) table.SweepAll(wake, false);
      result = set.TrySatisfy(actor);
      // An endless wait always has a full slice remaining, so it never reaches the time-out
      // branch. A time-out of 0 gets one attempt and returns without marking anything.
      const int64_t remaining = forever ? kSafetySliceMs : deadline - NowMs();
      if (result == kNoResult && remaining <= 0) {
        table.SweepAll(wake, false);
        result = WAIT_TIMEOUT;
      }
      // Marking happens under the same lock as the failed attempt, so no change can slip in
      // between unseen. If no slot is free, the next pass tries again.
      if (result == kNoResult && !marked) {
        actor.waiterSlot = table.WaiterSlot();
        if (actor.waiterSlot >= 0) {
          ArmThreadCleanup();
          set.Mark(actor.waiterSlot, true);
          marked = true;
        }
      }
      if (result != kNoResult) {
        if (marked) {
          set.Mark(actor.waiterSlot, false);
          // A pulse left in the slot would wrongly satisfy the thread's next wait on that event.
          table.Shared().waiters[actor.waiterSlot].pulsedObject = 0;
        }
      } else {
        ownerCount = set.ForeignOwners(actor, owners, 4);
        // With 3000 ms left the slice is 1000, or 50 if another process owns a mutex of the set;
        // with 20 ms left it is 20.
        slice = remaining < kSafetySliceMs ? remaining : kSafetySliceMs;
        if (ownerCount > 0 && slice > kOwnerPollMs) slice = kOwnerPollMs;
        // The word is read before the lock goes: a bump after that makes the futex call return at
        // once instead of losing the wake-up.
        if (marked)
          seq =
              std::atomic_ref<uint32_t>(table.Shared().waiters[actor.waiterSlot].word).load(std::memory_order_acquire);
      }
    }
    // Must come before the return, since the sweep on the time-out path can also have found
    // waiters to wake.
    table.Wake(wake);
    if (result != kNoResult) return result;

    if (marked) {
      sliceExpired = !FutexWait(&table.Shared().waiters[actor.waiterSlot].word, seq, slice);
    } else {
      // Every waiter slot of the device is taken: look again shortly.
      timespec pause{0, 2000000};
      nanosleep(&pause, nullptr);
    }
    if (ownerCount > 0) {
      WakeList ended;
      {
        CTableLock lock(table);
        for (uint32_t i = 0; i < ownerCount; ++i) table.SweepIfEnded(owners[i], ended);
      }
      table.Wake(ended);
    }
  }
}

}  // namespace Platform::Kernel

// ---------------------------------------------------------------- the platform's waits

namespace {

using Platform::Kernel::CKernelHandle;
using Platform::Kernel::CKernelTable;

// Resolves the handles; null table (and WAIT_FAILED, ERROR_INVALID_HANDLE) when one is not
// a kernel handle.
DWORD WaitFor(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds, bool withInput) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && objects == nullptr) || (count == 0 && !withInput)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // Holds the handle objects until the wait returns, as the indexes are used throughout. The extra
  // place is for the input event.
  std::shared_ptr<CKernelHandle> held[MAXIMUM_WAIT_OBJECTS + 1];
  uint32_t indexes[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < count; ++i) {
    held[i] = Platform::Kernel::ResolveHandle(objects[i]);
    if (!held[i]) return WAIT_FAILED;
    indexes[i] = held[i]->Index();
  }
  int inputIndex = -1;
  if (withInput) {
    held[count] = Platform::Kernel::ResolveHandle(Platform::GetThreadInputEvent());
    if (!held[count]) return WAIT_FAILED;
    inputIndex = static_cast<int>(held[count]->Index());
  }
  CKernelTable* table = CKernelTable::Get();
  if (table == nullptr) return WAIT_FAILED;
  return Platform::Kernel::WaitOnHandles(*table, indexes, count, waitAll != FALSE, milliseconds, inputIndex);
}

}  // namespace

extern "C" DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  return WaitFor(1, &object, FALSE, milliseconds, false);
}

extern "C" DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
  return WaitFor(count, objects, waitAll, milliseconds, false);
}

extern "C" DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds,
                                           DWORD /*wakeMask: any input wakes*/) {
  return WaitFor(count, objects, waitAll, milliseconds, true);
}

extern "C" void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    // pause returns after a signal handler has run, hence the loop.
    for (;;) pause();
  }
  timespec rest{static_cast<time_t>(milliseconds / 1000), static_cast<long>((milliseconds % 1000) * 1000000)};
  // An interrupted nanosleep stores the time left in rest, so the next call sleeps only the
  // remainder.
  while (nanosleep(&rest, &rest) != 0) {}
}
