// Critical sections: process-local re-entrant locks kept inside the caller's record.
#include <mutex>
#include <new>

#include "Kernel/PlatformKernel.h"

namespace {

// A std::recursive_mutex is built in place in the opaque bytes of each CRITICAL_SECTION, so
// initialising must come before any other call and deleting last, with the lock released. These
// asserts stop the build when the record is too small or too weakly aligned to hold the mutex.
static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::opaque));
static_assert(alignof(std::recursive_mutex) <= alignof(CRITICAL_SECTION));

std::recursive_mutex& LockOf(LPCRITICAL_SECTION section) {
  return *std::launder(reinterpret_cast<std::recursive_mutex*>(section->opaque));
}

}  // namespace

extern "C" void InitializeCriticalSection(LPCRITICAL_SECTION section) { new (section->opaque) std::recursive_mutex; }

extern "C" void DeleteCriticalSection(LPCRITICAL_SECTION section) { LockOf(section).~recursive_mutex(); }

extern "C" void EnterCriticalSection(LPCRITICAL_SECTION section) { LockOf(section).lock(); }

extern "C" BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return LockOf(section).try_lock() ? TRUE : FALSE;
}

extern "C" void LeaveCriticalSection(LPCRITICAL_SECTION section) { LockOf(section).unlock(); }
