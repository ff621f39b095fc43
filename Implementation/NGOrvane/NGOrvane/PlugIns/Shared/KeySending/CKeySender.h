// CKeySender: turns the keystroke output's characters into key events and Unicode key
// messages for the foreground window, holding and releasing modifiers as the key map
// and the "\s"/"\e" sequences say. Used by one delivery at a time (under the plug-in's
// send mutex), so the held-modifier flags need no lock of their own.
//
//   CKeySender sender(settings, keyMap);
//   sender.ReleaseModifiers();          // start of the packet
//   sender.SendKey(u'A', false);         // Shift down, A down and up, Shift up
//   sender.Hold(VK_SHIFT);               // "\ss"
//   sender.ReleaseModifiers();          // end of the packet
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"
#include "CKeystrokeKeyMap.h"
#include "KeystrokeSettings.h"

class CKeySender {
public:
  CKeySender(const KeystrokeSettings& settings, const CKeystrokeKeyMap& keyMap)
      : m_settings(settings), m_keyMap(keyMap) {}

  // Types one character: a virtual key of its own (from "\v"), a mapped key with its
  // modifiers, or the Unicode pair.
  void SendKey(WCHAR character, bool virtualKey);
  // "\s": the modifier (VK_SHIFT, VK_CONTROL or VK_MENU) goes down and stays held.
  void Hold(BYTE modifier);
  // "\e": the modifier goes up and is no longer held.
  void Release(BYTE modifier);
  // Every modifier that the device reports down goes up (Control, Shift, Alt) and
  // nothing counts as held any more.
  void ReleaseModifiers();

  static void KeyDown(BYTE key);
  static void KeyUp(BYTE key);
  // VK_PACKET down with the character, then up without one.
  static void SendUnicode(WCHAR character);

private:
  bool* HeldFlag(BYTE modifier);  // null for a key that is no modifier
  // Sleep(1) after a key-down when a pause between characters is configured.
  void PauseAfterDown() const;

  const KeystrokeSettings& m_settings;
  const CKeystrokeKeyMap& m_keyMap;
  bool m_shiftHeld = false;
  bool m_controlHeld = false;
  bool m_altHeld = false;
};
