// Showing, placing and painting windows: ShowWindow, MoveWindow, SetWindowPos, the
// rectangles, invalidation and BeginPaint / EndPaint. Nothing is drawn; the record keeps
// what a caller reads back.
#include "Kernel/KernelHooks.h"
#include "Registry/PlatformRegistry.h"
#include "Time/PlatformTime.h"
#include "Windows/GdiObjects.h"
#include "Windows/LocalWindows.h"
#include "Windows/WindowsInternal.h"

namespace Platform::Windows {
namespace {

// SW_SHOWNA, SW_SHOWNOACTIVATE and the minimising commands fall to the default: they may show the
// window but leave the foreground where it is.
bool Activates(int command) {
  switch (command) {
    case SW_SHOWNORMAL:
    case SW_SHOWMAXIMIZED:
    case SW_SHOW:
    case SW_RESTORE:
    case SW_SHOWDEFAULT: return true;
    default: return false;
  }
}

bool Minimises(int command) {
  return command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE;
}

// A caller that owns the window needs no signal, since it is already running; a tid of 0 means
// there is no thread to wake.
void WakeOwner(uint32_t tid) {
  if (tid != 0 && tid != CurrentTid()) SetThreadInputEvent(tid);
}

}  // namespace

void ShowWindowInternal(HWND window, int command) { ShowWindow(window, command); }

}  // namespace Platform::Windows

using namespace Platform::Windows;

// The record is changed inside the inner scope and the messages go out after it closes, so a
// window procedure never runs while this function still holds the record. The result is the
// earlier visibility, not success: FALSE can mean "was hidden" as well as "no such window".
extern "C" BOOL ShowWindow(HWND window, int command) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return FALSE;
  bool wasVisible = false;
  bool activate = false;
  bool minimised = false;
  bool restored = false;
  uint32_t handle = 0;
  uint32_t previousForeground = 0;
  uint32_t currentForeground = 0;
  uint32_t ownerTid = 0;
  {
    CWindowRef record(*table, window, kNotDesktop);
    if (!record) return FALSE;
    handle = record->handle;
    ownerTid = record->tid;
    wasVisible = (record->style & WS_VISIBLE) != 0;
    const bool show = command != SW_HIDE;
    const bool topLevel = record->parent == 0 && (record->style & WS_CHILD) == 0;
    const bool wasMinimised = (record->style & WS_MINIMIZE) != 0;
    if (show) {
      record->style |= WS_VISIBLE;
      // Only the step from hidden to visible asks for a paint; showing a window that is already
      // visible leaves its paint mark alone.
      if (!wasVisible) table->NeedsPaint(*record);
    } else {
      record->style &= ~WS_VISIBLE;
    }
    // The minimised bit and its WM_SIZE follow real changes only. SW_RESTORE on a minimised window
    // clears the bit and reports SIZE_RESTORED, while a second SW_RESTORE finds the bit clear and
    // reports nothing. SW_HIDE takes neither branch, so a hidden window stays minimised.
    if (Minimises(command) && !wasMinimised) {
      record->style |= WS_MINIMIZE;
      minimised = true;
    } else if (show && !Minimises(command) && wasMinimised) {
      record->style &= ~WS_MINIMIZE;
      restored = true;
    }
    activate = show && topLevel && Activates(command) && (record->exStyle & WS_EX_NOACTIVATE) == 0;
    previousForeground = table->Shared().foreground;
    // The foreground passes on only when this window held it and is now hidden or minimised. The
    // values before and after are both kept, so the change can be announced once the record is
    // released.
    if ((!show || minimised) && previousForeground == handle)
      table->Shared().foreground = table->NextForeground(handle);
    currentForeground = table->Shared().foreground;
  }
  const bool nowVisible = command != SW_HIDE;
  if (nowVisible != wasVisible) Deliver(handle, WM_SHOWWINDOW, nowVisible ? TRUE : FALSE, 0);
  if (minimised) Deliver(handle, WM_SIZE, SIZE_MINIMIZED, 0);
  if (restored) {
    RECT rect{};
    GetClientRect(window, &rect);
    Deliver(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rect.right, rect.bottom));
  }
  // The two differ only if this window was the foreground one, which is why the WA_INACTIVE
  // message goes to its own handle.
  if (previousForeground != currentForeground) {
    Deliver(handle, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), static_cast<LPARAM>(currentForeground));
    AnnounceForeground(previousForeground, currentForeground);
  }
  if (activate) SetForegroundInternal(window);
  if (nowVisible && !wasVisible) WakeOwner(ownerTid);
  return wasVisible ? TRUE : FALSE;
}

extern "C" BOOL UpdateWindow(HWND window) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return FALSE;
  bool paint = false;
  uint32_t handle = 0;
  {
    CWindowRef record(*table, window);
    if (!record) return FALSE;
    handle = record->handle;
    // A window of another owner, an unmarked one or a hidden one is left alone and the call still
    // returns TRUE. The mark is cleared before WM_PAINT is delivered, so an invalidation made
    // while painting survives for the next round.
    if (OwnedByCaller(*table, *record) && record->needsPaint != 0 && (record->style & WS_VISIBLE) != 0) {
      record->needsPaint = 0;
      paint = true;
    }
  }
  if (paint) CallProcedure(handle, WM_PAINT, 0, 0);
  return TRUE;
}

extern "C" BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return FALSE;
  WINDOWPOS position{};
  bool changed = false;
  uint32_t handle = 0;
  {
    CWindowRef record(*table, window, kNotDesktop);
    if (!record) return FALSE;
    handle = record->handle;
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    // Adds SWP_NOMOVE or SWP_NOSIZE when the request matches what is stored. A window at 10,20
    // sized 100x50, asked for 10,20 and 120x50 with no flags, gains SWP_NOMOVE and has only its
    // size written. The negative sizes are raised to 0 first, so the comparison sees the value
    // that would be stored.
    UINT effective = flags;
    if ((flags & SWP_NOMOVE) != 0 || (record->x == x && record->y == y)) effective |= SWP_NOMOVE;
    if ((flags & SWP_NOSIZE) != 0 || (record->cx == width && record->cy == height)) effective |= SWP_NOSIZE;
    if ((effective & SWP_NOMOVE) == 0) {
      record->x = x;
      record->y = y;
    }
    if ((effective & SWP_NOSIZE) == 0) {
      record->cx = width;
      record->cy = height;
    }
    // A larger order is nearer the front. If NextOrder gives 7, the top takes 7 and the bottom
    // takes -7. The topmost values act just like HWND_TOP here, and any other window passed as
    // insertAfter leaves the order as it was.
    if ((flags & SWP_NOZORDER) == 0) {
      if (insertAfter == HWND_BOTTOM)
        record->order = -table->NextOrder();
      else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)
        record->order = table->NextOrder();
    }
    // With both flags set the window ends up hidden, because the hide is applied last.
    if ((flags & SWP_SHOWWINDOW) != 0) record->style |= WS_VISIBLE;
    if ((flags & SWP_HIDEWINDOW) != 0) record->style &= ~WS_VISIBLE;
    // A change of order alone does not count, so it brings neither a paint mark nor
    // WM_WINDOWPOSCHANGED.
    changed = (effective & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE) ||
              (flags & (SWP_FRAMECHANGED | SWP_SHOWWINDOW | SWP_HIDEWINDOW)) != 0;
    if (changed && (flags & SWP_NOREDRAW) == 0) table->NeedsPaint(*record);
    // Copied while the record is held, because the message is delivered afterwards. It carries the
    // effective flags, so the receiver can tell a real move from a repeated one.
    position = WINDOWPOS{ToHwnd(handle), insertAfter, record->x, record->y, record->cx, record->cy, effective};
  }
  if (changed) Deliver(handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
  return TRUE;
}

extern "C" BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  // A null insertAfter equals HWND_TOP, so without SWP_NOZORDER each move would also raise the
  // window.
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

extern "C" BOOL GetWindowRect(HWND window, LPRECT rect) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return FALSE;
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CWindowRef record(*table, window);
  if (!record) return FALSE;
  // Positions are stored relative to the parent, so the ancestors' offsets are added up. A 20x10
  // child at 5,7 inside a parent at 100,50 gives left 105, top 57, right 125, bottom 67.
  int32_t x = record->x;
  int32_t y = record->y;
  for (const SharedWindow* parent = table->Window(record->parent); parent != nullptr;
       parent = table->Window(parent->parent)) {
    x += parent->x;
    y += parent->y;
  }
  *rect = RECT{x, y, x + record->cx, y + record->cy};
  return TRUE;
}

extern "C" BOOL GetClientRect(HWND window, LPRECT rect) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return FALSE;
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // No frame or caption is subtracted: the client area has the full stored width and height, moved
  // to the origin.
  CWindowRef record(*table, window);
  if (!record) return FALSE;
  *rect = RECT{0, 0, record->cx, record->cy};
  return TRUE;
}

extern "C" int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return static_cast<int>(Platform::ReadDeviceSettingNumber(u"Display", u"Width", 240));
    case SM_CYSCREEN: return static_cast<int>(Platform::ReadDeviceSettingNumber(u"Display", u"Height", 320));
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 13;
    case SM_CYCAPTION:
    case SM_CYMENU: return 26;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}

// The rectangle and the erase flag are not used; the window is marked for painting as a whole.
extern "C" BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
  if (window == nullptr) return TRUE;  // the whole screen: nothing is drawn
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return FALSE;
  uint32_t tid = 0;
  uint32_t handle = 0;
  {
    CWindowRef record(*table, window);
    if (!record) return FALSE;
    // The desktop record has no queue, so there is nobody to paint it and the call simply
    // succeeds.
    if (record->queue == 0) return TRUE;
    table->NeedsPaint(*record);
    tid = record->tid;
    handle = record->handle;
  }
  CLocalWindows::Instance().NoteInvalidated(handle);
  WakeOwner(tid);
  return TRUE;
}

extern "C" BOOL ValidateRect(HWND window, const RECT*) {
  CWindowRef record(window);
  if (!record) return FALSE;
  record->needsPaint = 0;
  return TRUE;
}

extern "C" HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return nullptr;
  if (paint == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RECT client{};
  uint32_t handle = 0;
  {
    CWindowRef record(*table, window, kNotDesktop);
    if (!record) return nullptr;
    // Cleared at the start rather than in EndPaint, so an invalidation that arrives during
    // painting is not lost.
    record->needsPaint = 0;
    client = RECT{0, 0, record->cx, record->cy};
    handle = record->handle;
  }
  CLocalWindows::Instance().BeginPaint(handle);
  *paint = PAINTSTRUCT{};
  // This DC belongs to the caller until EndPaint deletes it through paint->hdc, so the same
  // structure must be passed back.
  paint->hdc = CreateWindowDC(handle);
  paint->fErase = TRUE;
  paint->rcPaint = client;
  return paint->hdc;
}

extern "C" BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (paint == nullptr) return FALSE;
  return DeleteDC(paint->hdc);
}

// Each successful call makes a new DC that ReleaseDC has to delete. A null window gets one for
// handle 0.
extern "C" HDC GetDC(HWND window) {
  if (window == nullptr) return CreateWindowDC(0);
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return CreateWindowDC(ToHandle(window));
}

extern "C" int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc) ? 1 : 0; }

BOOL Platform::GetPaintRecord(HWND window, PaintRecord* record) {
  return CLocalWindows::Instance().Paint(ToHandle(window), record) ? TRUE : FALSE;
}
