// One table of operations per kind of kernel object. Waits and handle bookkeeping work
// on these tables, never on the concrete kinds.
#pragma once

#include "Kernel/KernelTable.h"

namespace Platform::Kernel {

// The thread that waits or acts.
struct Actor {
  uint32_t pid;
  uint32_t tid;
  int waiterSlot;  // -1 when the thread does not wait
};

struct ObjectOps {
  // Whether a wait through this handle would be satisfied now.
  bool (*signalled)(const SharedObject& object, const SharedHandle& handle, const Actor& actor);
  // Takes what the wait consumed (auto-reset, mutex ownership); true when the object was
  // an abandoned mutex.
  bool (*satisfy)(SharedObject& object, const Actor& actor);
  void (*handleOpened)(SharedObject& object, const SharedHandle& handle);
  void (*handleClosed)(SharedObject& object, const SharedHandle& handle);
};

const ObjectOps& OpsFor(ObjectType type);

}  // namespace Platform::Kernel
