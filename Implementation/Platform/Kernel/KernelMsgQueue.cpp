// Point-to-point message queues. A queue keeps its messages in fixed slots of the
// device's message storage (one slot per message, as many as the queue may hold);
// each handle is a read end or a write end.
#include <chrono>
#include <cstring>
#include <memory>

#include "Kernel/KernelHandle.h"
#include "Kernel/KernelNames.h"
#include "Kernel/KernelTypes.h"
#include "Kernel/KernelWait.h"
#include "Kernel/PlatformKernel.h"

namespace {

using namespace Platform::Kernel;

// Moves messages between processes through a ring of equal-sized slots kept in shared pages.
// InitQueue sizes and allocates the ring when the queue is created; head marks the oldest message
// and count tells how many are held, and both change under the table lock. WriteMsgQueue and
// ReadMsgQueue check their end with QueueEnd, then loop: try under the lock, wake others, and
// sleep outside it until a try succeeds or fails or the deadline passes. OpenMsgQueue adds an end
// to a queue found through a process's existing handle.
constexpr uint32_t kSlotHeader = 8;  // message length, message flags

struct SlotHeader {
  uint32_t length;
  uint32_t flags;
};

uint32_t AccessFor(const MSGQUEUEOPTIONS& options) {
  return options.bReadAccess != FALSE ? kAccessQueueRead : kAccessQueueWrite;
}

bool ValidOptions(const MSGQUEUEOPTIONS* options) {
  return options != nullptr && options->dwSize >= sizeof(MSGQUEUEOPTIONS);
}

DWORD InitQueue(CKernelTable& table, SharedObject& object, const void* context) {
  const auto* options = static_cast<const MSGQUEUEOPTIONS*>(context);
  if (options->cbMaxMessage == 0 || options->cbMaxMessage > kMaxQueueBytes - kSlotHeader)
    return ERROR_INVALID_PARAMETER;
  // Rounds header plus message up to a multiple of 8, so slots keep 8-byte spacing: a limit of 10
  // bytes gives (10 + 8 + 7) / 8 * 8 = 24. The sum is done in 64 bits so that a large limit can't
  // wrap.
  const uint64_t slotBytes = (uint64_t{options->cbMaxMessage} + kSlotHeader + 7) / 8 * 8;
  uint64_t messages = options->dwMaxMessages;
  if (messages == 0) {
    // No fixed count: as many as fit a bounded store, at least one.
    messages = kMaxQueueBytes / slotBytes;
    if (messages > kUnboundedQueueMessages) messages = kUnboundedQueueMessages;
    if (messages == 0) messages = 1;
  }
  const uint64_t bytes = slotBytes * messages;
  if (bytes > kMaxQueueBytes) return ERROR_OUTOFMEMORY;
  const uint32_t pages = static_cast<uint32_t>((bytes + kArenaPageBytes - 1) / kArenaPageBytes);
  // Allocation comes after the size checks, so a failure leaves no pages to return. Once pageCount
  // is set, CreateOrOpen can free the pages if the handle can't be made.
  const int first = table.AllocPages(pages);
  if (first < 0) return ERROR_OUTOFMEMORY;
  object.queueFlags = options->dwFlags;
  object.maxMessages = static_cast<uint32_t>(messages);
  object.maxMessageBytes = options->cbMaxMessage;
  object.slotBytes = static_cast<uint32_t>(slotBytes);
  object.firstPage = static_cast<uint32_t>(first);
  object.pageCount = pages;
  return ERROR_SUCCESS;
}

// The position may run past the end of the ring and is wrapped here: with 4 slots, head 3 and
// count 2, a write asks for position 5 and gets slot 1. The lock must stay held while the pointer
// is in use.
unsigned char* Slot(CKernelTable& table, const SharedObject& object, uint32_t position) {
  return table.Page(object.firstPage) + static_cast<size_t>(position % object.maxMessages) * object.slotBytes;
}

// Looks at the opposite end: a reader is cut off when no writers remain, a writer when no readers
// do. MSGQUEUE_ALLOW_BROKEN turns the test off, so the caller waits instead of failing.
bool Broken(const SharedObject& object, bool reading) {
  if ((object.queueFlags & MSGQUEUE_ALLOW_BROKEN) != 0) return false;
  return reading ? object.writers == 0 : object.readers == 0;
}

// Resolves a queue end of the wanted direction; null with the last error set.
std::shared_ptr<CKernelHandle> QueueEnd(HANDLE queue, uint32_t access, CKernelTable*& table) {
  std::shared_ptr<CKernelHandle> handle = ResolveHandle(queue);
  if (!handle) return nullptr;
  table = CKernelTable::Get();
  if (table == nullptr) return nullptr;
  // The lock is dropped on return, but the returned handle keeps the table entry alive. That is
  // why the callers can later dereference ObjectOf without a null check.
  CTableLock lock(*table);
  if (ObjectOf(*table, *handle, ObjectType::Queue) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if ((table->Shared().handles[handle->Index()].access & access) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return handle;
}

// Remaining milliseconds until deadline (INFINITE stays INFINITE).
DWORD Remaining(DWORD timeout, int64_t deadline) {
  if (timeout == INFINITE) return INFINITE;
  // Must read the same clock as Deadline. The signed difference lets a deadline already passed
  // give 0 instead of wrapping to a huge wait.
  int64_t left = deadline - std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
  return left > 0 ? static_cast<DWORD>(left) : 0;
}

// Computed once per call, so that retries share one timeout instead of each starting it anew. For
// INFINITE the result is just the current time, which Remaining ignores.
int64_t Deadline(DWORD timeout) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
             .count() +
         (timeout == INFINITE ? 0 : timeout);
}

enum class Step { Done, Failed, Wait };

}  // namespace

extern "C" HANDLE CreateMsgQueue(LPCWSTR name, LPMSGQUEUEOPTIONS options) {
  if (!ValidOptions(options)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // For an existing name only the direction in options counts: the sizes and flags are read by
  // InitQueue, which doesn't run then.
  return CreateOrOpen(CreateRequest{ObjectType::Queue, name, AccessFor(*options), false, InitQueue, options});
}

extern "C" HANDLE OpenMsgQueue(HANDLE sourceProcess, HANDLE queue, LPMSGQUEUEOPTIONS options) {
  if (!ValidOptions(options)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  CKernelTable* table = CKernelTable::Get();
  if (table == nullptr) return nullptr;
  // The source process is taken as a process id, not looked up as a handle; INVALID_HANDLE_VALUE
  // selects the caller itself.
  const uint32_t sourcePid = sourceProcess == INVALID_HANDLE_VALUE
                                 ? table->Pid()
                                 : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sourceProcess));
  // The value may come from another process, so it is turned into an index of the shared table
  // instead of being resolved among this process's handles.
  const int sourceIndex = HandleIndexOf(queue);
  DWORD error = ERROR_SUCCESS;
  int handleIndex = -1;
  WakeList wake;
  {
    CTableLock lock(*table);
    if (sourcePid != table->Pid() && table->SweepIfEnded(sourcePid, wake)) {
      error = ERROR_INVALID_HANDLE;  // the source process has ended: its queue ends are gone
    } else if (sourceIndex < 0) {
      error = ERROR_INVALID_HANDLE;
    } else {
      const SharedHandle& source = table->Shared().handles[sourceIndex];
      // The entry may be free or belong to a different process, so owner and kind are checked
      // before a new end is attached.
      if (source.object == 0 || source.pid != sourcePid ||
          table->Shared().objects[source.object - 1].type != ObjectType::Queue) {
        error = ERROR_INVALID_HANDLE;
      } else {
        handleIndex = table->AllocHandle(source.object - 1, AccessFor(*options));
        if (handleIndex < 0)
          error = ERROR_NOT_ENOUGH_MEMORY;
        else
          wake.Add(table->Shared().objects[source.object - 1]);  // a broken queue is whole again
      }
    }
  }
  // Runs after a failure too, because SweepIfEnded may have collected waiters.
  table->Wake(wake);
  if (handleIndex < 0) {
    SetLastError(error);
    return nullptr;
  }
  HANDLE handle = PublishHandle(*table, static_cast<uint32_t>(handleIndex));
  if (handle != nullptr) SetLastError(ERROR_SUCCESS);
  return handle;
}

extern "C" BOOL WriteMsgQueue(HANDLE queue, LPVOID data, DWORD dataSize, DWORD timeout, DWORD flags) {
  CKernelTable* table = nullptr;
  std::shared_ptr<CKernelHandle> handle = QueueEnd(queue, kAccessQueueWrite, table);
  if (!handle) return FALSE;
  if (data == nullptr && dataSize > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t deadline = Deadline(timeout);
  const uint32_t index = handle->Index();
  for (;;) {
    Step step = Step::Wait;
    DWORD error = ERROR_SUCCESS;
    WakeList wake;
    {
      CTableLock lock(*table);
      SharedObject& object = *ObjectOf(*table, *handle, ObjectType::Queue);
      // The order decides the error: an oversized message fails as such even on a broken queue,
      // and a queue without readers fails even when slots are free.
      if (dataSize > object.maxMessageBytes) {
        step = Step::Failed;
        error = ERROR_OUTOFMEMORY;
      } else if (Broken(object, false)) {
        step = Step::Failed;
        error = ERROR_PIPE_NOT_CONNECTED;
      } else if (object.count < object.maxMessages) {
        unsigned char* slot = Slot(*table, object, object.head + object.count);
        SlotHeader header{dataSize, flags & MSGQUEUE_MSGALERT};
        std::memcpy(slot, &header, sizeof(header));
        if (dataSize > 0) std::memcpy(slot + kSlotHeader, data, dataSize);
        ++object.count;
        wake.Add(object);
        step = Step::Done;
      }
    }
    table->Wake(wake);
    if (step == Step::Done) return TRUE;
    if (step == Step::Failed) {
      SetLastError(error);
      return FALSE;
    }
    // Reached only when the ring is full. A timeout of 0 thus makes one try and gives up without
    // sleeping. After a wake the loop tries again, since another writer may have taken the free
    // slot first.
    const DWORD left = Remaining(timeout, deadline);
    const DWORD waited = left == 0 ? WAIT_TIMEOUT : WaitOnHandles(*table, &index, 1, false, left, -1);
    if (waited == WAIT_TIMEOUT) {
      SetLastError(ERROR_TIMEOUT);
      return FALSE;
    }
    if (waited == WAIT_FAILED) return FALSE;
  }
}

extern "C" BOOL ReadMsgQueue(HANDLE queue, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, DWORD timeout,
                             DWORD* flags) {
  CKernelTable* table = nullptr;
  std::shared_ptr<CKernelHandle> handle = QueueEnd(queue, kAccessQueueRead, table);
  if (!handle) return FALSE;
  if (buffer == nullptr && bufferSize > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t deadline = Deadline(timeout);
  const uint32_t index = handle->Index();
  for (;;) {
    Step step = Step::Wait;
    DWORD error = ERROR_SUCCESS;
    WakeList wake;
    {
      CTableLock lock(*table);
      SharedObject& object = *ObjectOf(*table, *handle, ObjectType::Queue);
      // Stored messages come before the broken test, so a reader can still drain what the writers
      // left behind.
      if (object.count > 0) {
        const unsigned char* slot = Slot(*table, object, object.head);
        SlotHeader header;
        std::memcpy(&header, slot, sizeof(header));
        // Set before the size check, so a caller whose buffer is too small still learns the
        // message length.
        if (bytesRead != nullptr) *bytesRead = header.length;
        if (header.length > bufferSize) {
          // The message is dropped: keeping it would hand the same too-large message to
          // every further read.
          step = Step::Failed;
          error = ERROR_INSUFFICIENT_BUFFER;
        } else {
          if (header.length > 0) std::memcpy(buffer, slot + kSlotHeader, header.length);
          if (flags != nullptr) *flags = header.flags;
          step = Step::Done;
        }
        // Applies to a dropped message as well. In a ring of 4, head goes from 3 back to 0.
        object.head = (object.head + 1) % object.maxMessages;
        --object.count;
        wake.Add(object);
      } else if (Broken(object, true)) {
        step = Step::Failed;
        error = ERROR_PIPE_NOT_CONNECTED;
      }
    }
    table->Wake(wake);
    if (step == Step::Done) return TRUE;
    if (step == Step::Failed) {
      SetLastError(error);
      return FALSE;
    }
    // Reached only when the queue is empty and not broken. A wake is no promise of a message, as
    // another reader may get it first, hence the new try.
    const DWORD left = Remaining(timeout, deadline);
    const DWORD waited = left == 0 ? WAIT_TIMEOUT : WaitOnHandles(*table, &index, 1, false, left, -1);
    if (waited == WAIT_TIMEOUT) {
      SetLastError(ERROR_TIMEOUT);
      return FALSE;
    }
    if (waited == WAIT_FAILED) return FALSE;
  }
}

extern "C" BOOL CloseMsgQueue(HANDLE queue) {
  std::shared_ptr<CKernelHandle> handle = ResolveHandle(queue);
  if (!handle) return FALSE;
  CKernelTable* table = CKernelTable::Get();
  if (table == nullptr) return FALSE;
  {
    // Checks the kind first, so a handle to an event or mutex is refused here and stays open.
    CTableLock lock(*table);
    if (ObjectOf(*table, *handle, ObjectType::Queue) == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  // Drops this call's own reference, so that CloseHandle can release the last one unless another
  // call is still using the handle.
  handle.reset();
  return CloseHandle(queue);
}
