// Windows, window classes, messages, timers, foreground and focus of the platform layer.
//
// The records of all windows of the virtual device (handle, class, title, owner process
// and thread, parent, style and visibility, order) and the foreground window are kept
// device-wide, so FindWindowW, EnumWindows, GetWindowTextW, GetWindowThreadProcessId,
// PostMessageW, SendMessageW and SetForegroundWindow work between the device's
// processes. Window handles are device-wide values with the low bit clear; a handle with
// the low bit set is taken as the same window.
//
// Window classes belong to the process that registers them (the system classes, such
// as "EDIT", are known in every process). A window procedure runs only on the thread
// that created the window: SendMessageW from another thread or process queues the
// message for that thread and waits for its answer, which the owner gives inside its
// GetMessageW, PeekMessageW or its own SendMessageW waits.
//
// Each thread has its own message queue (made when the thread first creates a window or
// looks at its queue) and its own timers and focus window.
#pragma once

#include "Base/PlatformTypes.h"
#include "Windows/PlatformGdi.h"

#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif

struct HWND__;
using HWND = HWND__*;
using HACCEL = HANDLE;
using ATOM = WORD;
using SHORT = int16_t;
using USHORT = uint16_t;

// Error codes of the window calls that PlatformTypes.h does not list.
enum : DWORD {
  ERROR_INVALID_INDEX = 1413,
  ERROR_CLASS_ALREADY_EXISTS = 1410,
  ERROR_CLASS_DOES_NOT_EXIST = 1411,
  ERROR_CLASS_HAS_WINDOWS = 1412,
  ERROR_INVALID_WINDOW_HANDLE = 1400,
  ERROR_TLW_WITH_WSCHILD = 1406,
  ERROR_CANNOT_FIND_WND_CLASS = 1407,
  ERROR_INVALID_MENU_HANDLE = 1401,
  ERROR_WINDOW_OF_OTHER_THREAD = 1408,
  ERROR_INVALID_THREAD_ID = 1444,
  ERROR_NOT_ENOUGH_QUOTA = 1816,
  ERROR_RESOURCE_NAME_NOT_FOUND = 1814,
  ERROR_INVALID_ACCEL_HANDLE = 1403,
};

// ---------------------------------------------------------------- helpers

#ifndef LOWORD
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xFFFFu))
#endif
#ifndef HIWORD
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xFFFFu))
#endif
#ifndef LOBYTE
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xFFu))
#endif
#ifndef HIBYTE
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xFFu))
#endif
#ifndef MAKELONG
#define MAKELONG(a, b) \
  (static_cast<LONG>(static_cast<DWORD>(static_cast<WORD>(a)) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
#endif
#ifndef MAKEWPARAM
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#endif
#ifndef MAKELPARAM
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#endif
#ifndef MAKELRESULT
#define MAKELRESULT(l, h) (static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(l, h))))
#endif
#ifndef GET_X_LPARAM
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<SHORT>(LOWORD(lp))))
#endif
#ifndef GET_Y_LPARAM
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<SHORT>(HIWORD(lp))))
#endif
#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))
#endif
#ifndef IS_INTRESOURCE
#define IS_INTRESOURCE(r) ((reinterpret_cast<uintptr_t>(r) >> 16) == 0)
#endif
#ifndef MAKEINTATOM
#define MAKEINTATOM(i) (reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))
#endif

// ---------------------------------------------------------------- messages

#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_ENABLE 0x000Au
#define WM_SETREDRAW 0x000Bu
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_ERASEBKGND 0x0014u
#define WM_SYSCOLORCHANGE 0x0015u
#define WM_SHOWWINDOW 0x0018u
#define WM_SETTINGCHANGE 0x001Au
#define WM_WININICHANGE WM_SETTINGCHANGE
#define WM_ACTIVATEAPP 0x001Cu
#define WM_CANCELMODE 0x001Fu
#define WM_SETCURSOR 0x0020u
#define WM_WINDOWPOSCHANGING 0x0046u
#define WM_WINDOWPOSCHANGED 0x0047u
#define WM_COPYDATA 0x004Au
#define WM_NOTIFY 0x004Eu
#define WM_HELP 0x0053u
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_GETDLGCODE 0x0087u
#define WM_KEYFIRST 0x0100u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_DEADCHAR 0x0103u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_SYSCHAR 0x0106u
#define WM_SYSDEADCHAR 0x0107u
#define WM_KEYLAST 0x0108u
#define WM_IME_CHAR 0x0286u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define WM_TIMER 0x0113u
#define WM_HSCROLL 0x0114u
#define WM_VSCROLL 0x0115u
#define WM_INITMENUPOPUP 0x0117u
#define WM_MENUCHAR 0x0120u
#define WM_CTLCOLORMSGBOX 0x0132u
#define WM_CTLCOLOREDIT 0x0133u
#define WM_CTLCOLORLISTBOX 0x0134u
#define WM_CTLCOLORBTN 0x0135u
#define WM_CTLCOLORDLG 0x0136u
#define WM_CTLCOLORSCROLLBAR 0x0137u
#define WM_CTLCOLORSTATIC 0x0138u
#define WM_MOUSEFIRST 0x0200u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_MOUSELAST 0x0209u
#define WM_CUT 0x0300u
#define WM_COPY 0x0301u
#define WM_PASTE 0x0302u
#define WM_CLEAR 0x0303u
#define WM_UNDO 0x0304u
#define WM_DRAWCLIPBOARD 0x0308u
#define WM_HOTKEY 0x0312u
#define WM_USER 0x0400u
#define WM_APP 0x8000u

// WM_ACTIVATE: low word of wParam.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// WM_SIZE: wParam.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// MK_ flags of the mouse messages' wParam.
#define MK_LBUTTON 0x0001u
#define MK_RBUTTON 0x0002u
#define MK_SHIFT 0x0004u
#define MK_CONTROL 0x0008u

// ---------------------------------------------------------------- styles

#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME)

#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTROLPARENT 0x00010000u
#define WS_EX_NOACTIVATE 0x08000000u
#define WS_EX_CAPTIONOKBTN 0x80000000u

// Class styles.
#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_PARENTDC 0x0080u
#define CS_NOCLOSE 0x0200u
#define CS_GLOBALCLASS 0x4000u

#define CW_USEDEFAULT (static_cast<int>(0x80000000u))

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos.
#define HWND_TOP (reinterpret_cast<HWND>(static_cast<intptr_t>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<intptr_t>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-2)))
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SWP_NOCOPYBITS 0x0100u
#define SWP_NOOWNERZORDER 0x0200u

// Get/SetWindowLong(Ptr) indexes; values 0 and above address the window's extra bytes.
#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_WNDPROC GWL_WNDPROC
#define GWLP_HINSTANCE GWL_HINSTANCE
#define GWLP_HWNDPARENT GWL_HWNDPARENT
#define GWLP_ID GWL_ID
#define GWLP_USERDATA GWL_USERDATA

// GetWindow relations.
#define GW_HWNDFIRST 0u
#define GW_HWNDLAST 1u
#define GW_HWNDNEXT 2u
#define GW_HWNDPREV 3u
#define GW_OWNER 4u
#define GW_CHILD 5u

// PeekMessageW.
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

// SendMessageTimeoutW. A thread counts as hung when it has not looked at its queue for
// five seconds.
#define SMTO_NORMAL 0x0000u
#define SMTO_BLOCK 0x0001u
#define SMTO_ABORTIFHUNG 0x0002u
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008u

// MsgWaitForMultipleObjects wake masks (any input wakes the wait).
#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_HOTKEY 0x0080u
#define QS_INPUT (QS_MOUSE | QS_KEY)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)

// GetSystemMetrics (the screen is the device's display setting, see Time/PlatformTime.h).
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CYMENU 15
#define SM_CXSMICON 49
#define SM_CYSMICON 50

// MessageBoxW.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_APPLMODAL 0x00000000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Accelerator entries.
#define FVIRTKEY 0x01u
#define FNOINVERT 0x02u
#define FSHIFT 0x04u
#define FCONTROL 0x08u
#define FALT 0x10u

// ---------------------------------------------------------------- records

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);
using WNDENUMPROC = BOOL (*)(HWND window, LPARAM lParam);

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;  // extra bytes of each window, read and written with Get/SetWindowLong(Ptr)W
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;  // at most 256 characters; compared without regard to case
};
using LPWNDCLASSW = WNDCLASSW*;

// What WM_NCCREATE and WM_CREATE carry in lParam.
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
using LPCREATESTRUCTW = CREATESTRUCTW*;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // GetTickCount when the message was posted
  POINT pt;
};
using LPMSG = MSG*;

// What WM_WINDOWPOSCHANGED carries in lParam.
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};
using LPWINDOWPOS = WINDOWPOS*;

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

struct ACCEL {
  BYTE fVirt;  // FVIRTKEY, FSHIFT, FCONTROL, FALT, FNOINVERT
  WORD key;    // a virtual key with FVIRTKEY, else a character
  WORD cmd;    // the WM_COMMAND identifier
};
using LPACCEL = ACCEL*;

// The header of WM_NOTIFY's lParam.
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
using LPNMHDR = NMHDR*;

// ---------------------------------------------------------------- functions

extern "C" {

// Classes of the calling process. A second registration of a name fails with
// ERROR_CLASS_ALREADY_EXISTS; a name is at most 256 characters. lpszClassName may be an
// atom (MAKEINTATOM) wherever a class name is taken.
ATOM RegisterClassW(const WNDCLASSW* windowClass);
// FALSE with ERROR_CLASS_DOES_NOT_EXIST, or ERROR_CLASS_HAS_WINDOWS while windows of the
// class exist in the process.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW windowClass);

// Creates the window on the calling thread, which owns it from then on. WM_NCCREATE and
// WM_CREATE (with a CREATESTRUCTW) arrive inside the call, then WM_SIZE and WM_MOVE, and
// WM_SHOWWINDOW when the style holds WS_VISIBLE; a visible top-level window (not
// WS_CHILD, not WS_EX_NOACTIVATE) becomes the foreground window. WM_NCCREATE answering
// FALSE or WM_CREATE answering -1 destroys the window again and the call answers null.
// A WS_CHILD window needs a parent (ERROR_TLW_WITH_WSCHILD); with the desktop window as
// its parent it is a top-level window. For a top-level window the parent argument names
// its owner. The title is kept up to 1023 characters.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter);
// WM_DESTROY to the window, then its children are destroyed in the same way, then
// WM_NCDESTROY; the record goes with it. Only the owner thread may destroy a window:
// FALSE with ERROR_ACCESS_DENIED otherwise.
BOOL DestroyWindow(HWND window);
// Returns whether the window was visible before. WM_SHOWWINDOW when the visibility
// changes. SW_SHOW, SW_SHOWNORMAL, SW_SHOWMAXIMIZED, SW_RESTORE and SW_SHOWDEFAULT bring
// a top-level window to the foreground; hiding or minimising (WM_SIZE SIZE_MINIMIZED)
// the foreground window hands the foreground on; restoring sends WM_SIZE SIZE_RESTORED.
BOOL ShowWindow(HWND window, int command);
// Delivers a pending WM_PAINT at once (own thread).
BOOL UpdateWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);  // the window and all its parents have WS_VISIBLE

// WM_CLOSE: DestroyWindow. WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH: the window's
// title. WM_WINDOWPOSCHANGED: WM_SIZE and WM_MOVE. WM_ACTIVATE: focus to the window.
// WM_PAINT: validates the window. WM_ERASEBKGND: 1. Others: 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Titles. For a window of the calling process the text is asked of the window
// (WM_GETTEXT, WM_SETTEXT); for another process's window the device-wide title is read,
// and set through a sent WM_SETTEXT. GetWindowTextW returns the characters copied
// (truncated to count - 1), 0 for an empty title or a bad window.
int GetWindowTextW(HWND window, LPWSTR buffer, int count);
int GetWindowTextLengthW(HWND window);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetClassNameW(HWND window, LPWSTR buffer, int count);
// The thread identifier of the window's owner; the process identifier into *processId
// (when given). 0 for a bad window.
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);

// Top-level windows of the device, front first. Either argument may be null; the class
// compares without regard to case, the title exactly.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam);
HWND GetWindow(HWND window, UINT relation);
HWND GetParent(HWND window);  // the parent of a child window, else the owner
HWND SetParent(HWND window, HWND newParent);
HWND GetDesktopWindow();
HWND GetDlgItem(HWND parent, int id);  // the child whose identifier (menu argument) is id

// 32-bit values; pointer-sized indexes (GWL_WNDPROC, GWL_HINSTANCE, GWL_HWNDPARENT)
// need the Ptr forms and fail here with ERROR_INVALID_INDEX, as do extra-byte offsets
// outside the class's cbWndExtra. Only the owner process may set values.
LONG GetWindowLongW(HWND window, int index);
LONG SetWindowLongW(HWND window, int index, LONG value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);

// Messages. GetMessageW answers 0 for WM_QUIT, -1 for a bad window filter, else TRUE; it
// waits on the thread's input event and handles sent messages while it waits. Posted
// messages come first, in order, then WM_QUIT, then WM_PAINT, then due timers.
BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// WM_KEYDOWN and WM_SYSKEYDOWN become WM_CHAR / WM_SYSCHAR through the device's key map
// (posted to the same window); TRUE when a character was posted.
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
// Any window of the device. A window that does not exist (or whose process ended): FALSE
// with ERROR_INVALID_WINDOW_HANDLE. A null window posts to the calling thread. The queue
// of a thread holds at most 10000 messages: ERROR_NOT_ENOUGH_QUOTA beyond.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// FALSE with ERROR_INVALID_THREAD_ID when the thread has no message queue.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// On the owner thread the procedure is called directly; otherwise the message is queued
// for the owner and the call waits for its answer (handling messages sent to the
// calling thread meanwhile). WM_SETTEXT and WM_GETTEXT carry their text across
// processes (up to 4095 characters). 0 for a bad window (ERROR_INVALID_WINDOW_HANDLE)
// or when the owner ends first.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// As SendMessageW with a time-out in milliseconds: 0 with ERROR_TIMEOUT when the answer
// does not come in time (or at once with SMTO_ABORTIFHUNG for a hung owner); the answer
// into *result. SMTO_BLOCK: sent messages to the caller wait until the call is over.
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            DWORD_PTR* result);
void PostQuitMessage(int exitCode);

// Timers of the calling thread. With a window (of the calling thread), the pair (window,
// id) names the timer and setting it again replaces it; without a window a new id is
// answered. WM_TIMER (wParam id, lParam the procedure) comes when the queue is otherwise
// empty, at most one per timer at a time. Intervals below 10 ms count as 10 ms.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
BOOL KillTimer(HWND window, UINT_PTR id);

// Foreground (device-wide), active and focus windows (per thread). The foreground is
// the desktop window when no other window is in front (a fresh device, or the last
// window in front went without a visible top-level window left).
HWND GetForegroundWindow();
// Any window of the device (a child stands for its top-level window); it also becomes
// the active window of its thread, which gets WM_ACTIVATE (the previous foreground's
// thread gets WM_ACTIVATE with WA_INACTIVE).
BOOL SetForegroundWindow(HWND window);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);
HWND GetFocus();
// A window of the calling thread (or null): WM_KILLFOCUS to the old focus, WM_SETFOCUS to
// the new one; returns the old focus. Another thread's window: null with
// ERROR_ACCESS_DENIED.
HWND SetFocus(HWND window);

// Position and size (kept in the record; nothing is drawn). Default positions and sizes
// take the work area (SPI_GETWORKAREA).
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL GetClientRect(HWND window, LPRECT rect);
int GetSystemMetrics(int index);

// Painting: a window that was invalidated gets WM_PAINT when its queue is otherwise
// empty; BeginPaint validates it.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

// Accelerators. LoadAcceleratorsW reads the table from the module's resources (through
// the accelerator resource hook, Windows/WindowsHooks.h); a table is shared per module
// and name, so loading it again gives the same handle.
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR tableName);
HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// A key-down (FVIRTKEY entries, with exactly the entry's Shift, Control and Alt state as
// the key-state hook tells) or character message (other entries) that matches an entry
// sends WM_COMMAND (low word the command, high word 1) to the window and answers TRUE.
int TranslateAcceleratorW(HWND window, HACCEL table, LPMSG message);

// Not shown: the text and caption are recorded in <device root>/.device/messageboxes.log
// (one UTF-8 line each: caption, a tab, the text). The answer is the device setting
// HKEY_LOCAL_MACHINE\Platform\MessageBox "Answer" (DWORD) when set and one of the box's
// buttons, else the box's default button.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

}  // extern "C"

inline HWND CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width, int height,
                          HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
  return CreateWindowExW(0, className, windowName, style, x, y, width, height, parent, menu, instance, parameter);
}

namespace Platform {

// How far a thread's message loop has got with the key and character messages
// (WM_KEYFIRST to WM_KEYLAST) posted to its queue by any process of the device:
// Posted counts those put in the queue, Handled those the thread took out of it (or
// that were discarded) and has finished with, which it has once it comes back to its
// queue for the next message (GetMessageW or PeekMessageW). Both wrap around.
struct ThreadInputCounts {
  DWORD Posted;
  DWORD Handled;
};

// FALSE with ERROR_INVALID_THREAD_ID when the thread has no message queue.
BOOL GetThreadInputCounts(DWORD threadId, ThreadInputCounts* counts);

// Waits until the thread has handled every key and character message posted to it
// before the call. WAIT_OBJECT_0 once it has; WAIT_TIMEOUT after timeoutMs (at once
// for the calling thread, which handles nothing while it waits); WAIT_FAILED with
// ERROR_INVALID_THREAD_ID when the thread has no message queue or ends meanwhile.
DWORD WaitForThreadInputHandled(DWORD threadId, DWORD timeoutMs);

}  // namespace Platform
