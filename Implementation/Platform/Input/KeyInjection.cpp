// keybd_event, PostKeybdMessage, MapVirtualKeyW, VkKeyScanW and GetAsyncKeyState: key
// events become key and character messages for the foreground input target.
#include <cstdint>
#include <optional>

#include "Input/CKeyMap.h"
#include "Input/CKeyPoster.h"
#include "Input/CKeyboardState.h"
#include "Input/KeyEvents.h"
#include "Input/PlatformInput.h"
#include "Kernel/PlatformKernel.h"
#include "Process/ProcessHooks.h"
#include "Windows/WindowsHooks.h"

namespace Platform::Input {
namespace {

// Messages name the generic modifier key; the right-hand keys are extended keys.
BYTE GenericKey(BYTE virtualKey) {
  switch (virtualKey) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return virtualKey;
  }
}

// lParam of a key or character message: repeat count 1, scan code (bits 16-23), the
// extended key (24), Alt down (29), the key was down before (30), key-up (31).
LPARAM KeyLParam(BYTE scanCode, bool extended, bool alt, bool wasDown, bool up) {
  uint32_t value = 1u | (static_cast<uint32_t>(scanCode) << 16);
  if (extended) value |= 1u << 24;
  if (alt) value |= 1u << 29;
  if (wasDown) value |= 1u << 30;
  if (up) value |= 1u << 31;
  return static_cast<LPARAM>(value);
}

// The window that gets keys: the foreground input target, or the window given.
bool ResolveTarget(HWND window, HWND* target, DWORD* threadId) {
  if (window == HWND_KEYBD_TARGET) {
    InputTarget input{};
    if (!ForegroundInputTarget(&input) || input.target == nullptr) return false;
    *target = input.target;
    *threadId = input.threadId;
    return true;
  }
  *threadId = GetWindowThreadProcessId(window, nullptr);
  *target = window;
  return *threadId != 0;
}

// Posts one character, as a surrogate pair when it lies above the BMP.
bool PostCharacter(CKeyPoster& poster, UINT character, LPARAM lParam) {
  if (character > 0x10FFFF) character = 0xFFFD;
  if (character <= 0xFFFF) return poster.Post(WM_CHAR, character, lParam) != FALSE;
  const UINT value = character - 0x10000;
  return poster.Post(WM_CHAR, 0xD800 + (value >> 10), lParam) != FALSE &&
         poster.Post(WM_CHAR, 0xDC00 + (value & 0x3FF), lParam) != FALSE;
}

}  // namespace
}  // namespace Platform::Input

using namespace Platform::Input;

bool Platform::Input::SendKeyEvent(BYTE virtualKey, BYTE scanCode, DWORD flags) {
  if (virtualKey == 0 || virtualKey == 0xFF) return true;
  CKeyboardState* state = CKeyboardState::Get();
  if (state == nullptr) return false;
  const bool up = (flags & KEYEVENTF_KEYUP) != 0;
  // Finding the target and each message posted to it ask whether its process runs; a
  // recent answer is taken rather than asking the kernel for every message.
  Platform::CRecentLivenessScope recentLiveness;

  CSharedStateLock lock(state->LockHeader());
  const Modifiers before = state->CurrentModifiers();
  const bool wasDown = state->SetDown(virtualKey, !up);
  const Modifiers after = state->CurrentModifiers();

  HWND target = nullptr;
  DWORD threadId = 0;
  if (!ResolveTarget(HWND_KEYBD_TARGET, &target, &threadId)) return true;

  // A released modifier still counts for its own key-up (Alt up is a system key).
  const Modifiers held = up ? before : after;
  const bool system = held.alt && !held.control;
  const bool extended = (flags & KEYEVENTF_EXTENDEDKEY) != 0 || virtualKey == VK_RCONTROL || virtualKey == VK_RMENU;
  const BYTE scan = scanCode != 0 ? scanCode : CKeyMap::ScanCode(virtualKey);
  const LPARAM lParam = KeyLParam(scan, extended, held.alt, up || wasDown, up);
  const WPARAM key = GenericKey(virtualKey);

  CKeyPoster poster(target, threadId);
  if (up) return poster.Post(system ? WM_SYSKEYUP : WM_KEYUP, key, lParam) != FALSE;
  if (!poster.Post(system ? WM_SYSKEYDOWN : WM_KEYDOWN, key, lParam)) return false;
  const std::optional<WCHAR> character = CKeyMap::Character(virtualKey, after);
  return !character || poster.Post(system ? WM_SYSCHAR : WM_CHAR, *character, lParam) != FALSE;
}

extern "C" void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, DWORD_PTR) {
  SendKeyEvent(virtualKey, scanCode, flags);
}

extern "C" BOOL PostKeybdMessage(HWND window, UINT virtualKey, KEY_STATE_FLAGS keyStateFlags, UINT characterCount,
                                 KEY_STATE_FLAGS* shiftStates, UINT* characters) {
  if (characterCount > 0 && (shiftStates == nullptr || characters == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CKeyboardState* state = CKeyboardState::Get();
  if (state == nullptr) return FALSE;
  Platform::CRecentLivenessScope recentLiveness;  // as for a key event
  // In line with the key events of every other sender.
  CSharedStateLock lock(state->LockHeader());
  HWND target = nullptr;
  DWORD threadId = 0;
  if (!ResolveTarget(window, &target, &threadId)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const bool down = (keyStateFlags & KeyStateDownFlag) != 0;
  const bool wasDown = (keyStateFlags & KeyStatePrevDownFlag) != 0;
  const BYTE key = static_cast<BYTE>(virtualKey & 0xFF);
  const LPARAM lParam = KeyLParam(CKeyMap::ScanCode(key), false, false, !down || wasDown, !down);

  CKeyPoster poster(target, threadId);
  if (down && key != 0 && !poster.Post(WM_KEYDOWN, key, lParam)) return FALSE;
  for (UINT i = 0; i < characterCount; ++i) {
    if ((shiftStates[i] & KeyShiftNoCharacterFlag) != 0) continue;
    if (!PostCharacter(poster, characters[i], lParam)) return FALSE;
  }
  if (!down && key != 0 && !poster.Post(WM_KEYUP, key, lParam)) return FALSE;
  return TRUE;
}

extern "C" UINT MapVirtualKeyW(UINT code, UINT mapType) {
  if (code > 0xFF) return 0;
  const BYTE value = static_cast<BYTE>(code);
  switch (mapType) {
    case MAPVK_VK_TO_VSC: return CKeyMap::ScanCode(value);
    case MAPVK_VSC_TO_VK: return CKeyMap::VirtualKeyOfScanCode(value);
    case MAPVK_VK_TO_CHAR: return CKeyMap::UnshiftedCharacter(value);
    default: return 0;
  }
}

extern "C" SHORT VkKeyScanW(WCHAR character) {
  const std::optional<CKeyMap::Stroke> stroke = CKeyMap::StrokeFor(character);
  if (!stroke) return -1;
  unsigned shiftState = 0;
  if (stroke->modifiers.shift) shiftState |= 1;
  if (stroke->modifiers.control) shiftState |= 2;
  if (stroke->modifiers.alt) shiftState |= 4;
  return static_cast<SHORT>((shiftState << 8) | stroke->virtualKey);
}

extern "C" SHORT GetAsyncKeyState(int virtualKey) {
  if (virtualKey <= 0 || virtualKey > 0xFF) return 0;
  CKeyboardState* state = CKeyboardState::Get();
  if (state == nullptr) return 0;
  const BYTE key = static_cast<BYTE>(virtualKey);
  bool down = state->IsDown(key);
  const Modifiers modifiers = state->CurrentModifiers();
  if (key == VK_SHIFT) down = modifiers.shift;
  if (key == VK_CONTROL) down = modifiers.control;
  if (key == VK_MENU) down = modifiers.alt;
  return down ? SHORT{INT16_MIN} : SHORT{0};  // bit 0x8000
}
