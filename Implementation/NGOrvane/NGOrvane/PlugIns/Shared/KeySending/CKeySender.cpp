// Key events and Unicode key messages of the keystroke output.
#include "CKeySender.h"

#include "Input/PlatformInput.h"
#include "Kernel/PlatformKernel.h"

namespace {
// Key state of the key-up message of a Unicode pair: no character, previously down.
constexpr KEY_STATE_FLAGS kUnicodeUpState = KeyShiftNoCharacterFlag | KeyStatePrevDownFlag | KeyStateToggledFlag;
}  // namespace

// The event carries the key's scan code as well as the virtual key, cut to the byte that
// keybd_event takes. KEYEVENTF_SILENT suppresses the key click.
void CKeySender::KeyDown(BYTE key) {
  keybd_event(key, static_cast<BYTE>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC) & 0xFFu), KEYEVENTF_SILENT, 0);
}

void CKeySender::KeyUp(BYTE key) {
  keybd_event(key, static_cast<BYTE>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC) & 0xFFu), KEYEVENTF_KEYUP | KEYEVENTF_SILENT,
              0);
}

void CKeySender::SendUnicode(WCHAR character) {
  KEY_STATE_FLAGS downState = KeyStateDownFlag;
  UINT down = character;
  PostKeybdMessage(HWND_KEYBD_TARGET, VK_PACKET, KeyStateDownFlag, 1, &downState, &down);
  KEY_STATE_FLAGS upState = kUnicodeUpState;
  UINT up = character;
  PostKeybdMessage(HWND_KEYBD_TARGET, VK_PACKET, kUnicodeUpState, 1, &upState, &up);
}

// Only whether InterChar is zero counts here, not its length: 1 and 10000 both give Sleep(1).
void CKeySender::PauseAfterDown() const {
  if (m_settings.InterChar != 0) Sleep(1);
}

// VK_RMENU gives null too, so the right Alt key is never recorded as held.
bool* CKeySender::HeldFlag(BYTE modifier) {
  switch (modifier) {
    case VK_SHIFT: return &m_shiftHeld;
    case VK_CONTROL: return &m_controlHeld;
    case VK_MENU: return &m_altHeld;
    default: return nullptr;
  }
}

void CKeySender::Hold(BYTE modifier) {
  KeyDown(modifier);
  if (bool* held = HeldFlag(modifier)) *held = true;
  PauseAfterDown();
}

void CKeySender::Release(BYTE modifier) {
  KeyUp(modifier);
  if (bool* held = HeldFlag(modifier)) *held = false;
}

// Goes by the device's key state, not the held flags, so a modifier that Hold did not press is
// released as well. Bit 0x8000 of GetAsyncKeyState means the key is down now.
void CKeySender::ReleaseModifiers() {
  for (const BYTE modifier : {static_cast<BYTE>(VK_CONTROL), static_cast<BYTE>(VK_SHIFT), static_cast<BYTE>(VK_MENU)}) {
    if ((static_cast<uint16_t>(GetAsyncKeyState(modifier)) & 0x8000u) != 0) KeyUp(modifier);
  }
  m_shiftHeld = m_controlHeld = m_altHeld = false;
}

void CKeySender::SendKey(WCHAR character, bool virtualKey) {
  if (virtualKey) {
    // No modifiers are added here; the key combines with whatever Hold has left down.
    const auto key = static_cast<BYTE>(character & 0xFFu);
    KeyDown(key);
    PauseAfterDown();
    KeyUp(key);
    return;
  }
  // These characters do not consult the key map, so no modifiers are pressed for them.
  if (character >= 255) {
    SendUnicode(character);
    return;
  }
  // For '!' the built-in entry 0x131 splits into key 0x31 and Shift.
  const uint16_t entry = m_keyMap.Entry(character);
  const auto key = static_cast<BYTE>(entry & 0xFFu);

  // Modifiers the entry asks for and that no "\s" holds already, in pressing order.
  const bool control = (entry & KeyMapControl) != 0 && !m_controlHeld;
  const bool alt = (entry & KeyMapAlt) != 0 && !m_altHeld;
  const bool shift = (entry & KeyMapShift) != 0 && !m_shiftHeld;
  // Right Alt has no held flag, so it is pressed whenever the entry asks for it.
  const bool rightAlt = (entry & KeyMapRightAlt) != 0;
  const auto press = [this](bool wanted, BYTE modifier) {
    if (!wanted) return;
    KeyDown(modifier);
    PauseAfterDown();
  };
  press(control, VK_CONTROL);
  press(alt, VK_MENU);
  press(shift, VK_SHIFT);
  press(rightAlt, VK_RMENU);

  // With Keystroke 0 and Ctrlstroke 1, the tab (9) still goes as a key while 'A' goes as Unicode.
  // A key byte of 0 forces Unicode whatever the settings are.
  if (key == 0 || (m_settings.Keystroke == 0 && (character >= 32 || m_settings.Ctrlstroke == 0))) {
    SendUnicode(character);
  } else {
    KeyDown(key);
    PauseAfterDown();
    KeyUp(key);
  }

  // Released in the reverse of the pressing order, and only what this call pressed: a modifier
  // that Hold put down stays down for the next characters.
  if (rightAlt) KeyUp(VK_RMENU);
  if (shift) KeyUp(VK_SHIFT);
  if (alt) KeyUp(VK_MENU);
  if (control) KeyUp(VK_CONTROL);
}
