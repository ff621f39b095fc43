// Typing a text through the key map, as the device console and the tests do.
#include <optional>

#include "Input/CKeyMap.h"
#include "Input/KeyEvents.h"
#include "Input/PlatformInput.h"

namespace Platform::Input {
namespace {

bool Press(BYTE virtualKey, bool up) { return SendKeyEvent(virtualKey, 0, up ? KEYEVENTF_KEYUP : 0); }

bool TypeCharacter(WCHAR character) {
  const std::optional<CKeyMap::Stroke> stroke = CKeyMap::StrokeFor(character);
  if (!stroke) {
    KEY_STATE_FLAGS downState = KeyStateDownFlag;
    KEY_STATE_FLAGS upState = KeyShiftNoCharacterFlag | KeyStatePrevDownFlag;
    UINT value = character;
    if (!PostKeybdMessage(HWND_KEYBD_TARGET, VK_PACKET, downState, 1, &downState, &value) ||
        !PostKeybdMessage(HWND_KEYBD_TARGET, VK_PACKET, upState, 1, &upState, &value))
      return GetLastError() == ERROR_INVALID_WINDOW_HANDLE;  // no window in front: nobody listens
    return true;
  }
  // Every press is made even after a failure, so no key is left down.
  const Modifiers& modifiers = stroke->modifiers;
  bool delivered = true;
  if (modifiers.control) delivered &= Press(VK_CONTROL, false);
  if (modifiers.alt) delivered &= Press(VK_MENU, false);
  if (modifiers.shift) delivered &= Press(VK_SHIFT, false);
  delivered &= Press(stroke->virtualKey, false);
  delivered &= Press(stroke->virtualKey, true);
  if (modifiers.shift) delivered &= Press(VK_SHIFT, true);
  if (modifiers.alt) delivered &= Press(VK_MENU, true);
  if (modifiers.control) delivered &= Press(VK_CONTROL, true);
  return delivered;
}

}  // namespace
}  // namespace Platform::Input

BOOL Platform::TypeText(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    WCHAR character = text[i];
    if (character == u'\n') {
      if (i > 0 && text[i - 1] == u'\r') continue;
      character = u'\r';
    }
    if (!Input::TypeCharacter(character)) return FALSE;
  }
  return TRUE;
}
