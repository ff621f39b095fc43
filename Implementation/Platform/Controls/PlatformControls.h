// The standard controls of the platform layer: the edit control (system class "EDIT",
// known in every process).
//
// The edit control gathers the characters it receives (WM_CHAR): Backspace deletes,
// Return and Control+Return start a new line (CR LF) in a multi-line control, Tab is
// typed in a multi-line control, Control+A selects everything, Control+V (WM_CHAR 22)
// and WM_PASTE paste the clipboard's text; other control characters are ignored. The
// arrow keys Left and Right, Home, End and Delete move and delete. WM_SETTEXT,
// WM_GETTEXT and WM_GETTEXTLENGTH work on its text; the window's device-wide title is
// kept equal to the text, so another process reading the title sees the content (the
// first 1023 characters). Changes made by typing, pasting and EM_REPLACESEL (and
// WM_SETTEXT of a single-line control) notify the parent with WM_COMMAND EN_CHANGE.
// WM_LBUTTONDOWN gives the control the focus.
#pragma once

#include <string>

#include "Base/PlatformTypes.h"
#include "Windows/PlatformWindows.h"

// Edit styles.
#define ES_LEFT 0x0000u
#define ES_CENTER 0x0001u
#define ES_RIGHT 0x0002u
#define ES_MULTILINE 0x0004u
#define ES_UPPERCASE 0x0008u
#define ES_LOWERCASE 0x0010u
#define ES_PASSWORD 0x0020u
#define ES_AUTOVSCROLL 0x0040u
#define ES_AUTOHSCROLL 0x0080u
#define ES_NOHIDESEL 0x0100u
#define ES_READONLY 0x0800u  // typing and pasting change nothing
#define ES_WANTRETURN 0x1000u

// Edit messages.
#define EM_GETSEL 0x00B0u      // wParam, lParam: DWORD* start and end (may be null); MAKELRESULT(start, end)
#define EM_SETSEL 0x00B1u      // wParam start, lParam end; end -1: to the end; start -1: no selection
#define EM_REPLACESEL 0x00C2u  // lParam: text that replaces the selection
#define EM_LIMITTEXT 0x00C5u   // wParam: the most characters typing may make; 0: no limit
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_GETLIMITTEXT 0x00D5u

// Notifications (WM_COMMAND to the parent: low word the identifier, high word the code,
// lParam the control).
#define EN_CHANGE 0x0300u
#define EN_MAXTEXT 0x0501u  // typed or pasted text was cut at the limit

namespace Platform {

// The default limit of a new edit control.
inline constexpr DWORD kEditDefaultLimit = 32767;

// The whole text of an edit control of any process of the device (the device-wide
// title holds only its first 1023 characters). The control writes its text into a file
// in the device's own folder at the request, which is read and removed here. FALSE with
// ERROR_INVALID_WINDOW_HANDLE when the window is not an edit control, ERROR_TIMEOUT when
// its thread did not answer within timeoutMs.
BOOL ReadEditText(HWND edit, std::u16string* text, DWORD timeoutMs = 5000);

}  // namespace Platform
