// Making and destroying windows (CreateWindowExW, DestroyWindow) and the default
// window procedure.
#include <cstring>
#include <string>

#include "Text/PlatformText.h"
#include "Time/PlatformTime.h"
#include "Windows/LocalWindows.h"
#include "Windows/WindowsInternal.h"

namespace Platform::Windows {
namespace {

// A window lives in two places: a record in the shared table, visible to other processes, and a
// local entry with its procedure and extra bytes. Creation fills both and then sends WM_NCCREATE,
// WM_CREATE, WM_SIZE and WM_MOVE before showing the window. Destruction marks the record, sends
// the closing messages through the tree of children and then discards both parts. Procedures are
// called outside the table's lock scopes, and since they may destroy the window, creation checks
// that it still exists.
struct Placement {
  int x, y, cx, cy;
};

// CW_USEDEFAULT in x replaces y too, and in width replaces height too. A top-level window then
// takes the work area, a child gets zeros. With the fallback area, default x and width give 0, 0,
// 240, 320. Negative sizes become 0.
Placement DefaultPlacement(bool child, int x, int y, int width, int height) {
  RECT work{0, 0, 240, 320};
  if (!child) SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  Placement placement{x, y, width, height};
  if (x == CW_USEDEFAULT) {
    placement.x = child ? 0 : work.left;
    placement.y = child ? 0 : work.top;
  }
  if (width == CW_USEDEFAULT) {
    placement.cx = child ? 0 : work.right - work.left;
    placement.cy = child ? 0 : work.bottom - work.top;
  }
  if (placement.cx < 0) placement.cx = 0;
  if (placement.cy < 0) placement.cy = 0;
  return placement;
}

// Longer titles are cut to kTitleCapacity - 1 characters and null gives an empty title. The stored
// length leaves out the terminator. The caller holds the table's lock, as the record is shared.
void CopyTitle(SharedWindow& record, LPCWSTR text) {
  size_t length = 0;
  if (text != nullptr)
    while (length < kTitleCapacity - 1 && text[length] != 0) ++length;
  if (length > 0) std::memcpy(record.title, text, length * sizeof(char16_t));
  record.title[length] = 0;
  record.titleLength = static_cast<uint32_t>(length);
}

// Removes what is left of a window once its messages were delivered.
void Discard(CWindowTable& table, uint32_t handle) {
  // Timers are kept per thread, so this has to run on the thread that owns the window.
  RemoveTimersOf(handle);
  CLocalWindows::Instance().Remove(handle);
  uint32_t previous = 0;
  uint32_t current = 0;
  {
    CWindowLock lock(table);
    // The foreground window is read before and after the removal under one lock, so a difference
    // comes from this removal. It is announced once the lock is released.
    previous = table.Shared().foreground;
    const int index = table.WindowIndex(handle);
    if (index >= 0) {
      // Read before the removal, after which the record can no longer be relied on.
      const uint32_t queueSlot = table.Shared().windows[index].queue;
      table.RemoveWindowRecord(static_cast<uint32_t>(index));
      // Messages still queued for the window go with it.
      if (queueSlot != 0) {
        SharedWindowTable& shared = table.Shared();
        // Links are slot numbers plus one, with 0 as the end. This one holds the last message
        // kept, which unlinking needs as the predecessor. With links 5, 8, 3 and only 8 for this
        // window, slot 7 is unlinked with 5 before it, and 5 stays the predecessor for 3.
        uint32_t before = 0;
        uint32_t cursor = shared.queues[queueSlot - 1].postedHead;
        while (cursor != 0) {
          // Must be read before unlinking, which may change the link.
          const uint32_t next = shared.posted[cursor - 1].next;
          if (shared.posted[cursor - 1].hwnd == handle)
            table.UnlinkPosted(queueSlot - 1, before, cursor - 1);
          else
            before = cursor;
          cursor = next;
        }
      }
    }
    current = table.Shared().foreground;
  }
  if (previous != current) AnnounceForeground(previous, current);
}

// WM_DESTROY, the children, WM_NCDESTROY (the caller owns the window).
void DestroyTree(CWindowTable& table, uint32_t handle) {
  CallProcedure(handle, WM_DESTROY, 0, 0);
  // Collected only after WM_DESTROY, whose handler may itself have made or destroyed children.
  std::vector<uint32_t> children;
  {
    CWindowLock lock(table);
    for (uint32_t child : ChildrenOf(table, handle)) {
      SharedWindow* record = table.Window(child);
      if (record != nullptr && record->destroying == 0 && OwnedByCaller(table, *record)) {
        // Marked under the lock, so a DestroyWindow for this child from a handler returns at once
        // and the child is not destroyed twice. Children of other threads are left out, since
        // their procedures belong to those threads.
        record->destroying = 1;
        children.push_back(child);
      }
    }
  }
  for (uint32_t child : children) DestroyTree(table, child);
  CallProcedure(handle, WM_NCDESTROY, 0, 0);
  Discard(table, handle);
}

}  // namespace
}  // namespace Platform::Windows

using namespace Platform::Windows;

extern "C" HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return nullptr;
  auto windowClass = CClassRegistry::Instance().Find(className);
  if (!windowClass) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // The queue must exist before the record, which stores its slot. The slot is stored plus one,
  // because 0 marks the desktop.
  if (EnsureQueue(*table) < 0) return nullptr;
  const bool child = (style & WS_CHILD) != 0;
  const Placement placement = DefaultPlacement(child, x, y, width, height);
  const uint32_t ownQueue = static_cast<uint32_t>(CurrentQueue()) + 1;
  uint32_t handle = 0;
  uint32_t parentHandle = 0;
  {
    CWindowLock lock(*table);
    if (parent != nullptr) {
      SharedWindow* parentRecord = LookUpWindow(*table, parent);
      if (parentRecord == nullptr) return nullptr;
      // The desktop as parent makes a top-level window.
      if (parentRecord->queue != 0) parentHandle = parentRecord->handle;
    }
    // Only a null parent is refused here; a child that names the desktop passes and gets parent 0.
    if (child && parentHandle == 0 && parent == nullptr) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    SharedWindow* record = table->AllocWindow();
    if (record == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    handle = record->handle;
    record->process = table->ProcessSlot() + 1;
    record->pid = table->Pid();
    record->tid = CurrentTid();
    record->queue = ownQueue;
    if (child)
      record->parent = parentHandle;
    else if (parentHandle != 0)
      record->owner = TopLevelOf(*table, parentHandle);
    record->style = style & ~WS_VISIBLE;  // shown after WM_CREATE
    record->exStyle = exStyle;
    // For a child the menu argument carries its identifier; other windows get 0.
    record->id = child ? static_cast<int64_t>(reinterpret_cast<intptr_t>(menu)) : 0;
    record->instance = reinterpret_cast<uintptr_t>(instance);
    // New top-level windows come in front; children go behind their earlier siblings.
    record->order = child ? -table->NextOrder() : table->NextOrder();
    record->x = placement.x;
    record->y = placement.y;
    record->cx = placement.cx;
    record->cy = placement.cy;
    const std::u16string& name = windowClass->name;
    std::memcpy(record->className, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    record->classLength = static_cast<uint32_t>(name.size());
    CopyTitle(*record, windowName);
  }
  // The messages below name the window only by its handle, so its procedure must be entered here
  // before the first one is sent.
  CLocalWindow local;
  local.tid = CurrentTid();
  local.procedure = windowClass->info.lpfnWndProc;
  local.windowClass = windowClass;
  // The extra bytes start as zeros. Register has already limited the count to 0 through 4096, so
  // the cast cannot turn a negative number into a huge size.
  local.extra.assign(static_cast<size_t>(windowClass->info.cbWndExtra), 0);
  CLocalWindows::Instance().Add(handle, std::move(local));

  // The procedure sees the resolved placement but the style as requested, including WS_VISIBLE,
  // which the record does not carry yet.
  CREATESTRUCTW create{};
  create.lpCreateParams = parameter;
  create.hInstance = instance;
  create.hMenu = menu;
  create.hwndParent = parent;
  create.cy = placement.cy;
  create.cx = placement.cx;
  create.y = placement.y;
  create.x = placement.x;
  create.style = static_cast<LONG>(style);
  create.lpszName = windowName;
  create.lpszClass = windowClass->name.c_str();
  create.dwExStyle = exStyle;
  const LPARAM createParam = reinterpret_cast<LPARAM>(&create);
  HWND window = ToHwnd(handle);
  // A refusal here skips WM_DESTROY: the window gets just WM_NCDESTROY and is discarded.
  if (CallProcedure(handle, WM_NCCREATE, 0, createParam) == 0) {
    CallProcedure(handle, WM_NCDESTROY, 0, 0);
    Discard(*table, handle);
    return nullptr;
  }
  // Only -1 refuses. By now the window counts as made, so it goes through the full destruction,
  // WM_DESTROY included.
  if (CallProcedure(handle, WM_CREATE, 0, createParam) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  if (!IsWindow(window)) return nullptr;  // the window destroyed itself while being made
  RECT rect{};
  GetClientRect(window, &rect);
  CallProcedure(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rect.right, rect.bottom));
  CallProcedure(handle, WM_MOVE, 0, MAKELPARAM(placement.x, placement.y));
  // The handlers of WM_SIZE and WM_MOVE may have destroyed the window, and showing it may do so
  // too, hence the check here and again on return.
  if ((style & WS_VISIBLE) != 0 && IsWindow(window)) ShowWindowInternal(window, SW_SHOW);
  return IsWindow(window) ? window : nullptr;
}

extern "C" BOOL DestroyWindow(HWND window) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return FALSE;
  uint32_t handle = 0;
  {
    CWindowRef record(*table, window, kRecordOnly);
    if (!record) return FALSE;
    // Queue 0 is the desktop, which nobody may destroy; other windows can be destroyed only by the
    // thread that made them.
    if (record->queue == 0 || !OwnedByCaller(*table, *record)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (record->destroying != 0) return TRUE;  // already on its way
    // Set before any message goes out, so a handler that calls DestroyWindow again gets TRUE
    // without starting a second round.
    record->destroying = 1;
    handle = record->handle;
  }
  DestroyTree(*table, handle);
  return TRUE;
}

extern "C" LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // CreateWindowExW takes 0 as a refusal, so a procedure that passes this message on needs a
    // nonzero answer.
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SETTEXT: return Platform::SetWindowRecordText(window, reinterpret_cast<LPCWSTR>(lParam), -1);
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      CWindowTable* table = CWindowTable::Get();
      if (table == nullptr) return 0;
      CWindowLock lock(*table);
      const SharedWindow* record = table->Window(window);
      if (record == nullptr) return 0;
      if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(record->titleLength);
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      // A capacity of 0 must leave here, because wParam - 1 below would wrap to a huge number. The
      // capacity includes the terminator: a title of 10 characters with wParam 5 copies 4, ends
      // the text at index 4 and returns 4.
      if (buffer == nullptr || wParam == 0) return 0;
      const size_t length = record->titleLength < wParam - 1 ? record->titleLength : wParam - 1;
      std::memcpy(buffer, record->title, length * sizeof(char16_t));
      buffer[length] = 0;
      return static_cast<LRESULT>(length);
    }
    // WM_SIZE and WM_MOVE are made from this message, so a procedure that handles it without
    // passing it on does not get them from here.
    case WM_WINDOWPOSCHANGED: {
      const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (position == nullptr) return 0;
      const uint32_t handle = ToHandle(window);
      if ((position->flags & SWP_NOSIZE) == 0) {
        RECT rect{};
        GetClientRect(window, &rect);
        CallProcedure(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rect.right, rect.bottom));
      }
      if ((position->flags & SWP_NOMOVE) == 0) CallProcedure(handle, WM_MOVE, 0, MAKELPARAM(position->x, position->y));
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        // The focus goes to the activated window unless it already lies inside it.
        HWND focus = GetFocus();
        bool inside = false;
        // Climbs from the focus window through its parents. Without a focus window the loop does
        // not run, and the activated window takes the focus.
        for (HWND cursor = focus; cursor != nullptr && !inside; cursor = GetParent(cursor))
          inside = ToHandle(cursor) == ToHandle(window);
        if (!inside) SetFocus(window);
      }
      return 0;
    // Beginning and ending a paint clears the update region even though nothing is drawn;
    // otherwise WM_PAINT would keep coming.
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    default: return 0;
  }
}

extern "C" LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}
