// Keyboard input of the virtual device: virtual keys, the device's key map, key
// injection and the device-wide key state.
//
// keybd_event and PostKeybdMessage reach the thread of the foreground window: the
// focus window of that thread, else the foreground window itself. A key-down becomes
// WM_KEYDOWN followed at once by the WM_CHAR that the key map gives for the key and the
// Shift, Control and Alt keys then down (device-wide); a key-up becomes WM_KEYUP. While
// Alt is down without Control the messages are WM_SYSKEYDOWN, WM_SYSCHAR and WM_SYSKEYUP.
// The sender posts the character itself, so TranslateMessage adds none. Messages of one
// sender arrive in the order sent and none is dropped: when the receiver's queue is
// full the sender waits (up to five seconds per message) for room.
//
// Messages carry the generic modifier keys (VK_SHIFT, VK_CONTROL, VK_MENU) in wParam;
// the right-hand Control and Alt keys set the extended bit (24) of lParam.
#pragma once

#include <string_view>

#include "Base/PlatformTypes.h"
#include "Windows/PlatformWindows.h"

// ---------------------------------------------------------------- virtual keys

#define VK_BACK 0x08u
#define VK_TAB 0x09u
#define VK_RETURN 0x0Du
#define VK_SHIFT 0x10u
#define VK_CONTROL 0x11u
#define VK_MENU 0x12u
#define VK_CAPITAL 0x14u
#define VK_ESCAPE 0x1Bu
#define VK_SPACE 0x20u
#define VK_PRIOR 0x21u
#define VK_NEXT 0x22u
#define VK_END 0x23u
#define VK_HOME 0x24u
#define VK_LEFT 0x25u
#define VK_UP 0x26u
#define VK_RIGHT 0x27u
#define VK_DOWN 0x28u
#define VK_INSERT 0x2Du
#define VK_DELETE 0x2Eu
#define VK_F1 0x70u
#define VK_F2 0x71u
#define VK_F3 0x72u
#define VK_F4 0x73u
#define VK_F5 0x74u
#define VK_F6 0x75u
#define VK_F7 0x76u
#define VK_F8 0x77u
#define VK_F9 0x78u
#define VK_F10 0x79u
#define VK_F11 0x7Au
#define VK_F12 0x7Bu
#define VK_LSHIFT 0xA0u
#define VK_RSHIFT 0xA1u
#define VK_LCONTROL 0xA2u
#define VK_RCONTROL 0xA3u
#define VK_LMENU 0xA4u
#define VK_RMENU 0xA5u
#define VK_OEM_1 0xBAu       // ; :
#define VK_OEM_PLUS 0xBBu    // = +
#define VK_OEM_COMMA 0xBCu   // , <
#define VK_OEM_MINUS 0xBDu   // - _
#define VK_OEM_PERIOD 0xBEu  // . >
#define VK_OEM_2 0xBFu       // / ?
#define VK_OEM_3 0xC0u       // ` ~
#define VK_OEM_4 0xDBu       // [ {
#define VK_OEM_5 0xDCu       // \ |
#define VK_OEM_6 0xDDu       // ] }
#define VK_OEM_7 0xDEu       // ' "
#define VK_PACKET 0xE7u      // a key message that carries a character of its own

// keybd_event flags.
#define KEYEVENTF_EXTENDEDKEY 0x0001u
#define KEYEVENTF_KEYUP 0x0002u
#define KEYEVENTF_SILENT 0x0004u  // no key click; the device makes none anyway

// MapVirtualKeyW translations.
#define MAPVK_VK_TO_VSC 0u
#define MAPVK_VSC_TO_VK 1u
#define MAPVK_VK_TO_CHAR 2u

// PostKeybdMessage key-state flags (keyStateFlags and each entry of the shift states).
using KEY_STATE_FLAGS = UINT;
#define KeyStateToggledFlag 0x00000001u
#define KeyStatePrevDownFlag 0x00000040u
#define KeyStateDownFlag 0x00000080u
#define KeyShiftNoCharacterFlag 0x00010000u  // this entry's character is not posted

// PostKeybdMessage's window for "the foreground input target".
#define HWND_KEYBD_TARGET (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))

extern "C" {

// One key event: virtualKey goes down, or up with KEYEVENTF_KEYUP. A scan code of 0
// takes the key map's. Keys 0 and 255 are ignored. Without a foreground window the key
// state still changes and no message is posted.
void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, DWORD_PTR extraInfo);

// Posts key and character messages to window (HWND_KEYBD_TARGET: the foreground input
// target). With KeyStateDownFlag in keyStateFlags: WM_KEYDOWN for virtualKey (none for
// key 0), then one WM_CHAR per character whose shift-state entry lacks
// KeyShiftNoCharacterFlag. Without it: those WM_CHARs, then WM_KEYUP. Characters above
// 0xFFFF go as a surrogate pair. The device's key state does not change. FALSE with
// ERROR_INVALID_WINDOW_HANDLE when there is no such window (or no foreground window),
// ERROR_INVALID_PARAMETER for characters without buffers, ERROR_NOT_ENOUGH_QUOTA when
// the receiver did not make room in time.
BOOL PostKeybdMessage(HWND window, UINT virtualKey, KEY_STATE_FLAGS keyStateFlags, UINT characterCount,
                      KEY_STATE_FLAGS* shiftStates, UINT* characters);

// MAPVK_VK_TO_VSC: the key's scan code; MAPVK_VSC_TO_VK: the key of a scan code;
// MAPVK_VK_TO_CHAR: the key's unshifted character (upper case for letters). 0 when the
// key map has none.
UINT MapVirtualKeyW(UINT code, UINT mapType);

// The key and shift state that types character: the key in the low byte, in the high
// byte 1 Shift, 2 Control, 4 Alt. -1 when no key types it.
SHORT VkKeyScanW(WCHAR character);

// 0x8000 set while the key is down on the device (any process's keybd_event). The
// generic modifier keys count as down while either of their sides is.
SHORT GetAsyncKeyState(int virtualKey);

}  // extern "C"

inline UINT MapVirtualKey(UINT code, UINT mapType) { return MapVirtualKeyW(code, mapType); }
inline SHORT VkKeyScan(WCHAR character) { return VkKeyScanW(character); }

namespace Platform {

// Types text as a person at the keyboard would, through keybd_event: each character
// that the key map has is its key, with Shift, Control or Alt pressed around it as
// the key map says; any other character goes as a VK_PACKET key carrying it
// (PostKeybdMessage). A line break (CR LF, CR or LF) is one Return. FALSE when a key
// could not be delivered (no foreground window counts as delivered: nothing listens).
BOOL TypeText(std::u16string_view text);

}  // namespace Platform
