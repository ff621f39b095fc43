// Polling a test's condition with a time-out.
#include "Testing/WaitUntil.h"

#include <chrono>
#include <thread>

namespace Platform::Testing {

// Asks the condition before it looks at the clock, so even a zero time-out asks once, and a
// condition met during the last sleep still counts.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs, DWORD pollMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
}

}  // namespace Platform::Testing
