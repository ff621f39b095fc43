// Window-area hooks for the other areas of the platform layer, the device console and
// tests (not for the system's code).
//
// - System classes: RegisterSystemClassW adds a class (such as "EDIT") that every
//   process knows without registering it. Call it from a static initialiser of the
//   area that implements the class, or before the first window is made.
// - Input: keys go to the foreground window's thread. ForegroundInputTarget names the
//   window that receives them (the focus window of that thread, else the foreground
//   window); PostMessageW delivers them. TranslateMessage asks the key-map hook to
//   turn WM_KEYDOWN into characters; TranslateAcceleratorW asks the key-state hook
//   whether Shift, Control and Alt are down.
// - Window records: the device-wide title of a window can be mirrored without a
//   message (an edit control keeps it equal to its text, so another process reading
//   the title sees the content), and a snapshot of all records lists the windows.
// - Resources: LoadAcceleratorsW asks the accelerator resource hook of the module area.
#pragma once

#include <string>
#include <vector>

#include "Windows/PlatformWindows.h"

namespace Platform {

// ---------------------------------------------------------------- system classes

// FALSE with ERROR_CLASS_ALREADY_EXISTS for a name that is registered already as a
// system class. Process classes of the same name take precedence in that process.
BOOL RegisterSystemClassW(const WNDCLASSW* windowClass);

// ---------------------------------------------------------------- input

struct InputTarget {
  HWND foreground;  // null when no window is in front (or the desktop is)
  HWND focus;       // the focus window of the foreground thread, null when none
  HWND target;      // focus when set, else foreground
  DWORD threadId;   // owner thread of foreground
  DWORD processId;
};
// FALSE when there is no foreground window (all fields null / 0).
BOOL ForegroundInputTarget(InputTarget* target);

// Called by TranslateMessage for WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN and WM_SYSKEYUP.
// The hook posts the character messages it makes (PostMessageW to message->hwnd) and
// answers TRUE when it posted one. Without a hook TranslateMessage answers FALSE.
using TranslateKeyHook = BOOL (*)(const MSG* message);
void SetTranslateKeyHook(TranslateKeyHook hook);

// Whether a virtual key (VK_SHIFT 0x10, VK_CONTROL 0x11, VK_MENU 0x12) is down for the
// calling thread. Without a hook none is down.
using KeyDownHook = bool (*)(BYTE virtualKey);
void SetKeyDownHook(KeyDownHook hook);

// ---------------------------------------------------------------- records

// Sets the device-wide title of a window of the calling process without sending
// WM_SETTEXT (truncated to the record's 1023 characters). FALSE for a bad window or
// another process's window.
BOOL SetWindowRecordText(HWND window, LPCWSTR text, int length);

struct WindowRecord {
  HWND window;
  std::u16string className;
  std::u16string title;
  DWORD processId;
  DWORD threadId;
  HWND parent;  // child windows
  HWND owner;   // top-level windows made with a parent argument
  DWORD style;
  DWORD exStyle;
  bool visible;     // WS_VISIBLE of the window itself
  bool foreground;  // the device's foreground window
  RECT rect;        // position and size in screen coordinates
};
// Every window of the device: top-level windows front first, each followed by its
// children (depth first, in their order). Windows of processes that ended are swept
// first.
std::vector<WindowRecord> ListWindows();

// What a window of the calling process painted: the number of WM_PAINT cycles
// (BeginPaint) and invalidations, and the texts drawn (DrawTextW) in its last paint.
struct PaintRecord {
  unsigned paints = 0;
  unsigned invalidations = 0;
  std::vector<std::u16string> texts;
};
BOOL GetPaintRecord(HWND window, PaintRecord* record);

// ---------------------------------------------------------------- resources

// Fills entries with the accelerator table `name` (an integer resource or a name) of
// the module `instance`; false when the module has no such table.
using AcceleratorResourceHook = bool (*)(HINSTANCE instance, LPCWSTR name, std::vector<ACCEL>& entries);
void SetAcceleratorResourceHook(AcceleratorResourceHook hook);

}  // namespace Platform
