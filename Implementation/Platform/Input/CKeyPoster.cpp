// Posting key messages without dropping them.
#include "Input/CKeyPoster.h"

#include <chrono>
#include <thread>

#include "Kernel/PlatformKernel.h"
#include "Process/ProcessHooks.h"

namespace Platform::Input {

// Posts a message and, when the queue is full, retries with growing pauses until kRoomWaitMs has
// passed. It does not wait when the calling thread is m_ownerThread, since a sleeping thread
// cannot empty its own queue. A failure is final: m_failed makes later calls fail at once.
BOOL CKeyPoster::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_failed) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  if (PostMessageW(m_window, message, wParam, lParam)) return TRUE;
  if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA || m_ownerThread == GetCurrentThreadId()) {
    m_failed = true;
    return FALSE;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kRoomWaitMs);
  std::chrono::microseconds pause(50);
  for (;;) {
    std::this_thread::sleep_for(pause);
    Platform::CRecentLivenessScope::Recheck();  // a receiver that ended meanwhile takes nothing more
    if (PostMessageW(m_window, message, wParam, lParam)) return TRUE;
    if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA || Clock::now() >= end) break;
    // Pauses double from 50 microseconds up to 3.2 milliseconds, the first value past the limit.
    if (pause < std::chrono::milliseconds(2)) pause *= 2;
  }
  m_failed = true;
  return FALSE;
}

}  // namespace Platform::Input
