// The one wait of the kernel objects: any mix of objects, all or any, with a time-out.
//
// A waiter checks the objects under the table lock; when none will do, it marks itself
// on each object, notes its futex word, lets the lock go and sleeps on the word. Every
// change that can satisfy a waiter bumps and wakes the words of the waiters marked on
// the object.
#pragma once

#include "Kernel/KernelTable.h"

namespace Platform::Kernel {

// handleIndexes: entries of the device's handle table held by the caller. inputIndex:
// the calling thread's input event entry, or -1; it counts after all the others
// (result WAIT_OBJECT_0 + count). Returns a WAIT_ value; WAIT_FAILED sets the last error.
DWORD WaitOnHandles(CKernelTable& table, const uint32_t* handleIndexes, uint32_t count, bool waitAll,
                    DWORD milliseconds, int inputIndex);

}  // namespace Platform::Kernel
