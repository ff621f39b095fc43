// The device-wide keyboard: which keys are down, shared by every process of the device
// (<root>/.device/keyboard.shm), and the input lock that puts the key events of all
// senders in one order. A sender holds the lock from the change of state until the
// key's messages are posted, so the characters of concurrent senders never interleave
// within a key and each key's character follows the modifiers then down.
#pragma once

#include "Base/PlatformTypes.h"
#include "Input/CKeyMap.h"
#include "Input/InputHooks.h"

namespace Platform::Input {

class CKeyboardState {
public:
  // Attaches on first use; null with the last error set when that fails.
  static CKeyboardState* Get();

  SharedStateHeader* LockHeader() { return m_file.Header(); }

  // May be read without the lock.
  bool IsDown(BYTE virtualKey) const;
  // Shift, Control and Alt: either side or the generic key down.
  Modifiers CurrentModifiers() const;

  // With the lock: records the key as down or up; answers whether it was down before.
  bool SetDown(BYTE virtualKey, bool down);

private:
  CKeyboardState() = default;
  bool Attach();
  BYTE* Keys() const;

  CSharedStateFile m_file;
};

}  // namespace Platform::Input
