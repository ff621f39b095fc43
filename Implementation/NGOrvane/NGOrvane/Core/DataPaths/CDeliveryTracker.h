// CDeliveryTracker: counts the packet deliveries in flight through the data-path
// manager so that stopping can wait for the ones that may still use what the stop
// frees. Every RouteData call is counted (nested hops too) with a CDeliveryScope.
//
//   uint32_t RouteData(...) { CDeliveryScope delivery(m_deliveries); if (!started) return 1; ... }
//   void Stop() { started = false; ...unregister...; m_deliveries.WaitUntilIdle(); ...free... }
//
// Deliveries are counted in one of two phases. WaitUntilIdle switches new deliveries
// to the other phase and waits only for the current one to drain, so senders that keep
// calling while the paths stop (and are refused) cannot hold the stop up. A delivery
// that entered before the switch is waited for; one that enters after it sees the
// stopped flag that the caller cleared before waiting. The last delivery out of a phase
// touches the tracker only under its lock, and the waiter reads the count under the
// same lock, so the owner may be destroyed right after WaitUntilIdle. WaitUntilIdle
// must not be called from inside a delivery (it would wait for itself).
#pragma once

#include <atomic>

#include "Base/PlatformTypes.h"
#include "Kernel/PlatformKernel.h"

class CDeliveryTracker {
public:
  CDeliveryTracker();
  ~CDeliveryTracker();
  CDeliveryTracker(const CDeliveryTracker&) = delete;
  CDeliveryTracker& operator=(const CDeliveryTracker&) = delete;

  // The phase the delivery is counted in, for its Leave.
  LONG Enter();
  void Leave(LONG phase);
  // Waits until no delivery that entered before the call is in flight. One waiter at
  // a time (the data-path manager's control lock sees to that).
  void WaitUntilIdle();
  LONG InFlight() const;

private:
  CRITICAL_SECTION m_lock;
  std::atomic<LONG> m_phase{0};
  LONG volatile m_inFlight[2] = {0, 0};
  LONG m_waitingPhase = -1;  // under m_lock: the phase WaitUntilIdle drains
  HANDLE m_idleEvent;        // auto-reset; set by the last delivery out of the drained phase
};

class CDeliveryScope {
public:
  explicit CDeliveryScope(CDeliveryTracker& tracker) : m_tracker(tracker), m_phase(tracker.Enter()) {}
  ~CDeliveryScope() { m_tracker.Leave(m_phase); }
  CDeliveryScope(const CDeliveryScope&) = delete;
  CDeliveryScope& operator=(const CDeliveryScope&) = delete;

private:
  CDeliveryTracker& m_tracker;
  LONG m_phase;
};
