// The device's key map: for each virtual key its scan code and the characters it types
// unshifted, with Shift and with Control (US layout). keybd_event asks it for the
// character of a key-down; MapVirtualKeyW and VkKeyScanW read it.
#pragma once

#include <optional>

#include "Base/PlatformTypes.h"

namespace Platform::Input {

struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
};

class CKeyMap {
public:
  static BYTE ScanCode(BYTE virtualKey);
  static BYTE VirtualKeyOfScanCode(BYTE scanCode);  // 0 when none
  // The character the key types without modifiers; letters in upper case. 0 when none.
  static WCHAR UnshiftedCharacter(BYTE virtualKey);
  // The character a key-down types with these modifiers, if any. Control with a letter
  // gives 1-26, with [ \ ] 27-29, with Shift+6, Shift+- and Shift+2 30, 31 and 0, with
  // Return 10 and with Backspace 127; Control with Alt types nothing.
  static std::optional<WCHAR> Character(BYTE virtualKey, Modifiers modifiers);
  // The key and modifiers that type character (the lowest key that does, preferring no
  // modifier over Shift over Control); nullopt when none.
  struct Stroke {
    BYTE virtualKey;
    Modifiers modifiers;
  };
  static std::optional<Stroke> StrokeFor(WCHAR character);
};

}  // namespace Platform::Input
