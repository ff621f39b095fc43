// CDeliveryTracker: the in-flight count of deliveries, in two phases, and the wait for
// the current phase to drain.
#include "CDeliveryTracker.h"

namespace {
LONG ReadCount(LONG volatile* count) { return InterlockedCompareExchange(count, 0, 0); }
}  // namespace

CDeliveryTracker::CDeliveryTracker() : m_idleEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  InitializeCriticalSection(&m_lock);
}

CDeliveryTracker::~CDeliveryTracker() {
  // A delivery that is still leaving holds the lock; let it finish first.
  EnterCriticalSection(&m_lock);
  LeaveCriticalSection(&m_lock);
  DeleteCriticalSection(&m_lock);
  if (m_idleEvent != nullptr) CloseHandle(m_idleEvent);
}

LONG CDeliveryTracker::Enter() {
  for (;;) {
    const LONG phase = m_phase.load();
    InterlockedIncrement(&m_inFlight[phase]);
    // Counted in a phase that is still current: a waiter that switches later sees it.
    if (m_phase.load() == phase) return phase;
    Leave(phase);
  }
}

void CDeliveryTracker::Leave(LONG phase) {
  EnterCriticalSection(&m_lock);
  if (InterlockedDecrement(&m_inFlight[phase]) == 0 && m_waitingPhase == phase && m_idleEvent != nullptr) {
    SetEvent(m_idleEvent);
  }
  LeaveCriticalSection(&m_lock);
}

LONG CDeliveryTracker::InFlight() const {
  auto* counts = const_cast<LONG volatile*>(m_inFlight);
  return ReadCount(&counts[0]) + ReadCount(&counts[1]);
}

void CDeliveryTracker::WaitUntilIdle() {
  EnterCriticalSection(&m_lock);
  const LONG drained = m_phase.load();
  m_phase.store(1 - drained);
  m_waitingPhase = drained;
  LeaveCriticalSection(&m_lock);
  for (;;) {
    EnterCriticalSection(&m_lock);
    if (ReadCount(&m_inFlight[drained]) == 0) {
      m_waitingPhase = -1;
      LeaveCriticalSection(&m_lock);
      return;
    }
    LeaveCriticalSection(&m_lock);
    // Without the event (no kernel object could be made) the wait degrades to polling.
    if (m_idleEvent == nullptr || WaitForSingleObject(m_idleEvent, INFINITE) != WAIT_OBJECT_0) Sleep(1);
  }
}
