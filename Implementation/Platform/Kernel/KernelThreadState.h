// What the kernel keeps per thread (its waiter slot, the mutexes it owns, its input
// event) and the clean-up when the thread ends: mutexes it still owns are abandoned,
// its waiter slot and its input event go back.
#pragma once

#include "Base/PlatformTypes.h"

namespace Platform::Kernel {

// Makes sure the clean-up runs when the calling thread ends (cheap after the first call).
void ArmThreadCleanup();
// Runs the clean-up now (for threads of CreateThread, before their handle is signalled);
// it runs again, harmlessly, at the thread's end.
void RunThreadCleanup();

}  // namespace Platform::Kernel
