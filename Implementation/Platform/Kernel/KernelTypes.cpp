// The operations of each kind of kernel object: when it is signalled, what a wait
// takes from it, and what opening and closing a handle changes.
#include "Kernel/KernelTypes.h"

namespace Platform::Kernel {
namespace {

bool NeverSignalled(const SharedObject&, const SharedHandle&, const Actor&) { return false; }
bool NothingToTake(SharedObject&, const Actor&) { return false; }
void NoHandleChange(SharedObject&, const SharedHandle&) {}

// Events, threads and processes: a signalled flag.
bool FlagSignalled(const SharedObject& object, const SharedHandle&, const Actor&) { return object.signalled != 0; }
bool EventSatisfy(SharedObject& object, const Actor&) {
  if (object.manualReset == 0) object.signalled = 0;
  return false;
}

bool MutexSignalled(const SharedObject& object, const SharedHandle&, const Actor& actor) {
  return object.ownerTid == 0 || (object.ownerPid == actor.pid && object.ownerTid == actor.tid);
}
bool MutexSatisfy(SharedObject& object, const Actor& actor) {
  if (object.ownerTid != 0) {
    ++object.recursion;
    return false;
  }
  object.ownerPid = actor.pid;
  object.ownerTid = actor.tid;
  object.recursion = 1;
  bool abandoned = object.abandoned != 0;
  object.abandoned = 0;
  return abandoned;
}

// A read end is signalled while a message waits, a write end while there is room.
// An end whose other side has no handle left is signalled too unless the queue allows
// that, so a reader or writer learns at once that the queue is broken.
bool QueueSignalled(const SharedObject& object, const SharedHandle& handle, const Actor&) {
  const bool broken = (object.queueFlags & 2u) == 0;  // MSGQUEUE_ALLOW_BROKEN not set
  if ((handle.access & kAccessQueueRead) != 0) return object.count > 0 || (broken && object.writers == 0);
  return object.count < object.maxMessages || (broken && object.readers == 0);
}
void QueueOpened(SharedObject& object, const SharedHandle& handle) {
  if ((handle.access & kAccessQueueRead) != 0) ++object.readers;
  if ((handle.access & kAccessQueueWrite) != 0) ++object.writers;
}
void QueueClosed(SharedObject& object, const SharedHandle& handle) {
  if ((handle.access & kAccessQueueRead) != 0) --object.readers;
  if ((handle.access & kAccessQueueWrite) != 0) --object.writers;
}

constexpr ObjectOps kFreeOps{NeverSignalled, NothingToTake, NoHandleChange, NoHandleChange};
constexpr ObjectOps kEventOps{FlagSignalled, EventSatisfy, NoHandleChange, NoHandleChange};
constexpr ObjectOps kMutexOps{MutexSignalled, MutexSatisfy, NoHandleChange, NoHandleChange};
constexpr ObjectOps kQueueOps{QueueSignalled, NothingToTake, QueueOpened, QueueClosed};
constexpr ObjectOps kEndedOps{FlagSignalled, NothingToTake, NoHandleChange, NoHandleChange};

}  // namespace

const ObjectOps& OpsFor(ObjectType type) {
  switch (type) {
    case ObjectType::Event: return kEventOps;
    case ObjectType::Mutex: return kMutexOps;
    case ObjectType::Queue: return kQueueOps;
    case ObjectType::Thread:
    case ObjectType::Process: return kEndedOps;
    case ObjectType::Free: break;
  }
  return kFreeOps;
}

}  // namespace Platform::Kernel
