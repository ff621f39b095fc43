// Posts the key and character messages of one key event to one window. When the
// receiver's queue is full the poster waits for room rather than drop a key: up to
// kRoomWaitMs per message, polling with a short, growing pause. A receiver on the
// calling thread can never make room while the sender waits, so it is not waited for.
#pragma once

#include "Base/PlatformTypes.h"
#include "Windows/PlatformWindows.h"

namespace Platform::Input {

class CKeyPoster {
public:
  static constexpr DWORD kRoomWaitMs = 5000;

  CKeyPoster(HWND window, DWORD ownerThread) : m_window(window), m_ownerThread(ownerThread) {}

  // FALSE with the last error of PostMessageW (ERROR_NOT_ENOUGH_QUOTA after the wait).
  // After a failure the poster posts nothing more, so a key's messages are never cut
  // in the middle and then continued.
  BOOL Post(UINT message, WPARAM wParam, LPARAM lParam);

private:
  HWND m_window;
  DWORD m_ownerThread;
  bool m_failed = false;
};

}  // namespace Platform::Input
