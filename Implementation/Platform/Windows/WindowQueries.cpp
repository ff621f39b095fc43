// Reading and changing window records: existence, titles, classes, owners, the order of
// windows (FindWindowW, EnumWindows, GetWindow), parents and the window values
// (Get/SetWindowLong).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Text/PlatformText.h"
#include "Windows/LocalWindows.h"
#include "Windows/WindowsInternal.h"

namespace Platform::Windows {
namespace {

// Handles of the windows with the given parent (0: top-level windows), front first.
std::vector<uint32_t> Siblings(CWindowTable& table, uint32_t parent) {
  // These pointers reach into the shared table, so the caller must hold its lock for the whole
  // call. The result is made of handles, which can be kept after the lock is gone but must then be
  // looked up again.
  std::vector<const SharedWindow*> found;
  // Starts one past the desktop's slot, so the desktop is never listed among the top-level
  // windows.
  for (uint32_t i = kDesktopIndex + 1; i < kMaxWindows; ++i) {
    const SharedWindow& window = table.Shared().windows[i];
    if (window.handle != 0 && window.parent == parent) found.push_back(&window);
  }
  // The largest order comes first, which is what makes front() the frontmost window for the
  // callers below.
  std::sort(found.begin(), found.end(),
            [](const SharedWindow* a, const SharedWindow* b) { return a->order > b->order; });
  std::vector<uint32_t> handles;
  handles.reserve(found.size());
  for (const SharedWindow* window : found) handles.push_back(window->handle);
  return handles;
}

// Must run with the table locked. The searches and listings call it before Siblings, so that what
// dead processes left behind is dealt with before the table is read.
void SweepLocked(CWindowTable& table) {
  CWakeList ignored;  // senders waiting on a dead process notice by themselves
  table.SweepAll(ignored.Tids(), ignored.Count(), CWakeList::Capacity());
}

// A null name matches every class. An atom is a small number in place of a pointer and must not be
// read as text, so it is turned into its registered name first; an atom the registry does not know
// matches nothing.
bool ClassMatches(const SharedWindow& window, LPCWSTR className) {
  if (className == nullptr) return true;
  std::u16string name;
  if (IS_INTRESOURCE(className)) {
    auto found = CClassRegistry::Instance().Find(className);
    if (!found) return false;
    name = found->name;
  } else {
    name = className;
  }
  return SameClassName(std::u16string_view(window.className, window.classLength), name);
}

// The whole title must be equal, including case; a null title matches every window.
bool TitleMatches(const SharedWindow& window, LPCWSTR title) {
  if (title == nullptr) return true;
  return std::u16string_view(window.title, window.titleLength) == std::u16string_view(title);
}

// The count includes the terminator. With 5 characters and a count of 4, three are copied, the
// zero goes to index 3 and 3 is returned. A count of 0 or less writes nothing, which also keeps
// count - 1 from going negative.
int CopyOut(const char16_t* text, uint32_t length, LPWSTR buffer, int count) {
  if (buffer == nullptr || count <= 0) return 0;
  const uint32_t copied = length < static_cast<uint32_t>(count - 1) ? length : static_cast<uint32_t>(count - 1);
  std::memcpy(buffer, text, copied * sizeof(char16_t));
  buffer[copied] = 0;
  return static_cast<int>(copied);
}

// These values are pointers or handles that may not fit a 32-bit LONG, so GetWindowLongW and
// SetWindowLongW refuse them before touching the window.
bool PointerIndex(int index) { return index == GWL_WNDPROC || index == GWL_HINSTANCE || index == GWL_HWNDPARENT; }

// The values kept in the record; false when the index is not one of them.
bool RecordValue(CWindowTable& table, const SharedWindow& record, int index, LONG_PTR* value) {
  switch (index) {
    // Going through LONG keeps the sign: a style with its top bit set, 0x80000000, reads as a
    // negative number in the 64-bit call just as in the 32-bit one.
    case GWL_STYLE: *value = static_cast<LONG_PTR>(static_cast<LONG>(record.style)); return true;
    case GWL_EXSTYLE: *value = static_cast<LONG_PTR>(static_cast<LONG>(record.exStyle)); return true;
    case GWL_USERDATA: *value = static_cast<LONG_PTR>(record.userData); return true;
    case GWL_ID: *value = static_cast<LONG_PTR>(record.id); return true;
    case GWL_HINSTANCE: *value = static_cast<LONG_PTR>(record.instance); return true;
    // A parent takes precedence over an owner, the same choice GetParent makes.
    case GWL_HWNDPARENT:
      *value = static_cast<LONG_PTR>(record.parent != 0 ? record.parent : record.owner);
      (void)table;
      return true;
    default: return false;
  }
}

// Looks in the shared record first, then at the window procedure, then in the extra bytes, giving
// up the record before asking CLocalWindows. Success does not reset the last error, so a caller
// that must tell a stored 0 from a failure has to clear it beforehand.
LONG_PTR GetValue(HWND window, int index, size_t size) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return 0;
  uint32_t handle = 0;
  {
    CWindowRef record(*table, window);
    if (!record) return 0;
    LONG_PTR value = 0;
    if (RecordValue(*table, *record, index, &value)) return value;
    handle = record->handle;
  }
  if (index == GWL_WNDPROC) {
    WNDPROC procedure = nullptr;
    if (!CLocalWindows::Instance().Procedure(handle, &procedure, nullptr)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    return reinterpret_cast<LONG_PTR>(procedure);
  }
  // The size decides how many extra bytes are read at the index. The 32-bit read uses a LONG of
  // its own, so the value is sign-extended on return instead of leaving half of a LONG_PTR
  // unfilled.
  if (size == sizeof(LONG)) {
    LONG value = 0;
    if (CLocalWindows::Instance().ReadExtra(handle, index, &value, sizeof(value))) return value;
  } else {
    LONG_PTR value = 0;
    if (CLocalWindows::Instance().ReadExtra(handle, index, &value, sizeof(value))) return value;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Returns the previous value. Each successful path sets ERROR_SUCCESS, because a previous value of
// 0 otherwise looks the same as a failure.
LONG_PTR SetValue(HWND window, int index, LONG_PTR value, size_t size) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return 0;
  uint32_t handle = 0;
  {
    CWindowRef record(*table, window);
    if (!record) return 0;
    // Reading works across processes but writing does not: the window must belong to the calling
    // process and must not be the desktop.
    if (record->pid != table->Pid() || record->queue == 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    LONG_PTR previous = 0;
    switch (index) {
      case GWL_STYLE:
        previous = static_cast<LONG>(record->style);
        // Only the stored bits change: no message is sent and no paint is requested, even if
        // WS_VISIBLE is switched here.
        record->style = static_cast<uint32_t>(value);
        SetLastError(ERROR_SUCCESS);
        return previous;
      case GWL_EXSTYLE:
        previous = static_cast<LONG>(record->exStyle);
        record->exStyle = static_cast<uint32_t>(value);
        SetLastError(ERROR_SUCCESS);
        return previous;
      case GWL_USERDATA:
        previous = static_cast<LONG_PTR>(record->userData);
        // A 32-bit write is sign-extended, so 0xFFFFFFFF is stored as -1 and reads back as -1
        // through both the 32-bit and the 64-bit call.
        record->userData = size == sizeof(LONG) ? static_cast<LONG>(value) : static_cast<int64_t>(value);
        SetLastError(ERROR_SUCCESS);
        return previous;
      case GWL_ID:
        previous = static_cast<LONG_PTR>(record->id);
        record->id = static_cast<int64_t>(value);
        SetLastError(ERROR_SUCCESS);
        return previous;
      case GWL_HINSTANCE:
        previous = static_cast<LONG_PTR>(record->instance);
        record->instance = static_cast<uint64_t>(value);
        SetLastError(ERROR_SUCCESS);
        return previous;
      // The parent can be read through this index but not set; SetParent does that, with its check
      // against cycles.
      case GWL_HWNDPARENT: SetLastError(ERROR_INVALID_INDEX); return 0;
      default: break;
    }
    handle = record->handle;
  }
  if (index == GWL_WNDPROC) {
    // The procedure that was replaced is handed back, which lets a subclassing caller pass
    // messages on to it.
    auto previous = CLocalWindows::Instance().SetProcedure(handle, reinterpret_cast<WNDPROC>(value));
    if (!previous) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<LONG_PTR>(*previous);
  }
  if (size == sizeof(LONG)) {
    const LONG narrow = static_cast<LONG>(value);
    LONG previous = 0;
    // WriteExtra fills in the old content as it stores the new, so no separate read is needed. If
    // it refuses the index, control falls through to ERROR_INVALID_INDEX.
    if (CLocalWindows::Instance().WriteExtra(handle, index, &narrow, sizeof(narrow), &previous)) {
      SetLastError(ERROR_SUCCESS);
      return previous;
    }
  } else {
    LONG_PTR previous = 0;
    if (CLocalWindows::Instance().WriteExtra(handle, index, &value, sizeof(value), &previous)) {
      SetLastError(ERROR_SUCCESS);
      return previous;
    }
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Adds a window and then, front first, each child with its own subtree, so a parent stands before
// its descendants in the list. The caller must hold the table's lock throughout; the texts are
// copied, so the finished records do not depend on it.
void AppendTree(CWindowTable& table, uint32_t handle, std::vector<WindowRecord>& out) {
  const SharedWindow* window = table.Window(handle);
  if (window == nullptr) return;
  WindowRecord record{};
  record.window = ToHwnd(window->handle);
  record.className.assign(window->className, window->classLength);
  record.title.assign(window->title, window->titleLength);
  record.processId = window->pid;
  record.threadId = window->tid;
  record.parent = ToHwnd(window->parent);
  record.owner = ToHwnd(window->owner);
  record.style = window->style;
  record.exStyle = window->exStyle;
  record.visible = (window->style & WS_VISIBLE) != 0;
  record.foreground = table.Shared().foreground == window->handle;
  int32_t x = window->x;
  int32_t y = window->y;
  // The stored position is relative to the parent, so the offsets of all ancestors are added to
  // get the same rectangle GetWindowRect reports.
  for (const SharedWindow* parent = table.Window(window->parent); parent != nullptr;
       parent = table.Window(parent->parent)) {
    x += parent->x;
    y += parent->y;
  }
  record.rect = RECT{x, y, x + window->cx, y + window->cy};
  out.push_back(std::move(record));
  for (uint32_t child : Siblings(table, handle)) AppendTree(table, child, out);
}

}  // namespace

// Climbs until a window has no parent. A handle that cannot be found is returned as it stands, so
// the result is not proof that the window exists. The depth limit ends the walk even if the parent
// links formed a loop.
uint32_t TopLevelOf(CWindowTable& table, uint32_t handle) {
  uint32_t current = handle;
  for (int depth = 0; depth < static_cast<int>(kMaxWindows); ++depth) {
    const SharedWindow* window = table.Window(current);
    if (window == nullptr || window->parent == 0) return current;
    current = window->parent;
  }
  return current;
}

std::vector<uint32_t> ChildrenOf(CWindowTable& table, uint32_t parent) { return Siblings(table, parent); }

}  // namespace Platform::Windows

// ---------------------------------------------------------------- the platform's calls

using namespace Platform::Windows;

extern "C" BOOL IsWindow(HWND window) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr || window == nullptr) return FALSE;
  CWindowLock lock(*table);
  return table->LiveWindow(window) != nullptr ? TRUE : FALSE;
}

extern "C" BOOL IsWindowVisible(HWND window) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return FALSE;
  CWindowLock lock(*table);
  const SharedWindow* record = table->LiveWindow(window);
  if (record == nullptr) return FALSE;
  // A window counts as visible only if each of its ancestors has WS_VISIBLE too, so a shown child
  // of a hidden parent gives FALSE. The depth limit guards against a loop in the parent links.
  for (int depth = 0; record != nullptr && depth < static_cast<int>(kMaxWindows); ++depth) {
    if ((record->style & WS_VISIBLE) == 0) return FALSE;
    record = record->parent != 0 ? table->Window(record->parent) : nullptr;
  }
  return TRUE;
}

extern "C" int GetWindowTextW(HWND window, LPWSTR buffer, int count) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return 0;
  if (buffer == nullptr || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Terminated before the lookup, so the caller finds an empty string even when the window does
  // not exist.
  buffer[0] = 0;
  {
    CWindowRef record(*table, window);
    if (!record) return 0;
    // Another process's window is not asked: its title is read from the record, so a
    // window that does not answer cannot hold the caller up.
    if (record->pid != table->Pid() || record->queue == 0)
      return CopyOut(record->title, record->titleLength, buffer, count);
  }
  // A window of this process is asked by message, so its procedure can answer with something other
  // than the stored title. The record is out of scope by now, because that procedure may itself
  // use the window table.
  return static_cast<int>(
      SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buffer)));
}

extern "C" int GetWindowTextLengthW(HWND window) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return 0;
  {
    CWindowRef record(*table, window);
    if (!record) return 0;
    // The same split as in GetWindowTextW, so length and text come from the same source.
    if (record->pid != table->Pid() || record->queue == 0) return static_cast<int>(record->titleLength);
  }
  return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

extern "C" BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The record is not written here. The window decides what to do with WM_SETTEXT, and
  // SetWindowRecordText is what stores a title.
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

extern "C" int GetClassNameW(HWND window, LPWSTR buffer, int count) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return 0;
  if (buffer == nullptr || count <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  CWindowRef record(*table, window);
  if (!record) {
    buffer[0] = 0;
    return 0;
  }
  return CopyOut(record->className, record->classLength, buffer, count);
}

extern "C" DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  // If the window is not found, the result is 0 and *processId keeps whatever the caller had in
  // it.
  CWindowRef record(window);
  if (!record) return 0;
  if (processId != nullptr) *processId = record->pid;
  return record->tid;
}

extern "C" HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return nullptr;
  CWindowLock lock(*table);
  SweepLocked(*table);
  // The frontmost match wins, and windows already being destroyed are passed over. With both names
  // null this is simply the frontmost top-level window.
  for (uint32_t handle : Siblings(*table, 0)) {
    const SharedWindow* window = table->Window(handle);
    if (window != nullptr && window->destroying == 0 && ClassMatches(*window, className) &&
        TitleMatches(*window, windowName))
      return ToHwnd(handle);
  }
  // Finding nothing is not an error here, so an older error code must not be mistaken for the
  // reason.
  SetLastError(ERROR_SUCCESS);
  return nullptr;
}

extern "C" BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return FALSE;
  if (callback == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The handles are copied and the lock released before the first callback, which may take any
  // time and may create or destroy windows. Windows created meanwhile are not visited.
  std::vector<uint32_t> handles;
  {
    CWindowLock lock(*table);
    SweepLocked(*table);
    handles = Siblings(*table, 0);
  }
  for (uint32_t handle : handles) {
    if (!IsWindow(ToHwnd(handle))) continue;  // gone while the callback ran
    if (!callback(ToHwnd(handle), lParam)) return FALSE;
  }
  return TRUE;
}

extern "C" HWND GetWindow(HWND window, UINT relation) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return nullptr;
  CWindowRef record(*table, window);
  if (!record) return nullptr;
  const bool desktop = record->queue == 0;
  switch (relation) {
    case GW_CHILD: {
      // Top-level windows store 0 as their parent, not the desktop's handle, so the desktop's
      // children have to be looked up under 0.
      auto children = Siblings(*table, desktop ? 0 : record->handle);
      return children.empty() ? nullptr : ToHwnd(children.front());
    }
    case GW_OWNER: return ToHwnd(record->owner);
    case GW_HWNDFIRST:
    case GW_HWNDLAST:
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
      if (desktop) return nullptr;
      auto siblings = Siblings(*table, record->parent);
      if (siblings.empty()) return nullptr;
      if (relation == GW_HWNDFIRST) return ToHwnd(siblings.front());
      if (relation == GW_HWNDLAST) return ToHwnd(siblings.back());
      // The list runs front to back, so next means further behind. Among handles 5, 8, 3, the next
      // after 8 is 3 and the previous is 5; next after 3 and previous before 5 are null.
      auto position = std::find(siblings.begin(), siblings.end(), record->handle);
      if (position == siblings.end()) return nullptr;
      if (relation == GW_HWNDNEXT) return position + 1 == siblings.end() ? nullptr : ToHwnd(*(position + 1));
      return position == siblings.begin() ? nullptr : ToHwnd(*(position - 1));
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

extern "C" HWND GetParent(HWND window) {
  CWindowRef record(window);
  if (!record) return nullptr;
  return ToHwnd(record->parent != 0 ? record->parent : record->owner);
}

extern "C" HWND SetParent(HWND window, HWND newParent) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return nullptr;
  CWindowRef record(*table, window, kNotDesktop);
  if (!record) return nullptr;
  if (record->pid != table->Pid()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  uint32_t parent = 0;
  if (newParent != nullptr) {
    const SharedWindow* parentRecord = LookUpWindow(*table, newParent);
    if (parentRecord == nullptr) return nullptr;
    // A null parent and the desktop both leave 0 here, which makes the window top-level.
    if (parentRecord->queue != 0) parent = parentRecord->handle;
    // A window cannot become a child of itself or of its own descendant.
    for (uint32_t cursor = parent; cursor != 0;) {
      // Climbs from the new parent towards the top. If 3 is a child of 2 and 2 of 1, moving 1
      // under 3 visits 3, 2 and 1 and is refused. Without this, the loops that add up parent
      // offsets would never end.
      if (cursor == record->handle) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      const SharedWindow* up = table->Window(cursor);
      cursor = up != nullptr ? up->parent : 0;
    }
  }
  // For a window that was top-level the desktop's handle is returned instead of 0, because null
  // means failure.
  const uint32_t previous = record->parent != 0 ? record->parent : table->Shared().windows[kDesktopIndex].handle;
  record->parent = parent;
  // A fresh order places the window in front of its new siblings; the old number was given among a
  // different set. The style is not changed, so WS_CHILD stays as it was.
  record->order = table->NextOrder();
  return ToHwnd(previous);
}

extern "C" HWND GetDesktopWindow() {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return nullptr;
  CWindowLock lock(*table);
  return ToHwnd(table->Shared().windows[kDesktopIndex].handle);
}

extern "C" HWND GetDlgItem(HWND parent, int id) {
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return nullptr;
  CWindowRef record(*table, parent);
  if (!record) return nullptr;
  // Only direct children are searched, front first, so with duplicate ids the frontmost child is
  // returned.
  for (uint32_t child : Siblings(*table, record->handle)) {
    const SharedWindow* window = table->Window(child);
    if (window != nullptr && window->id == id) return ToHwnd(child);
  }
  SetLastError(ERROR_NOT_FOUND);
  return nullptr;
}

extern "C" LONG GetWindowLongW(HWND window, int index) {
  if (PointerIndex(index)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<LONG>(GetValue(window, index, sizeof(LONG)));
}

extern "C" LONG SetWindowLongW(HWND window, int index, LONG value) {
  if (PointerIndex(index)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return static_cast<LONG>(SetValue(window, index, value, sizeof(LONG)));
}

extern "C" LONG_PTR GetWindowLongPtrW(HWND window, int index) { return GetValue(window, index, sizeof(LONG_PTR)); }

extern "C" LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  return SetValue(window, index, value, sizeof(LONG_PTR));
}

// ---------------------------------------------------------------- hooks

BOOL Platform::SetWindowRecordText(HWND window, LPCWSTR text, int length) {
  CWindowRef record(window, kRecordOnly | kNotDesktop);
  if (!record) return FALSE;
  if (record->pid != record.Table().Pid()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A negative length reads up to the terminator; otherwise exactly that many characters are
  // taken, zeros included. Both stop at kTitleCapacity - 1, which leaves room for the terminator
  // below. The text "Note" with length -1 gives 4, and with length 2 gives 2. A null text leaves 0
  // and so clears the title.
  size_t count = 0;
  if (text != nullptr) {
    const size_t limit = length < 0 ? kTitleCapacity - 1 : static_cast<size_t>(length);
    while (count < limit && count < kTitleCapacity - 1 && (length >= 0 || text[count] != 0)) ++count;
  }
  // The copy is skipped at 0 because text may be null then.
  if (count > 0) std::memcpy(record->title, text, count * sizeof(char16_t));
  record->title[count] = 0;
  record->titleLength = static_cast<uint32_t>(count);
  return TRUE;
}

std::vector<Platform::WindowRecord> Platform::ListWindows() {
  std::vector<WindowRecord> records;
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return records;
  // Held for the whole walk, so the list shows a single moment: no window can appear, move or
  // vanish between two entries.
  CWindowLock lock(*table);
  SweepLocked(*table);
  for (uint32_t handle : Siblings(*table, 0)) AppendTree(*table, handle, records);
  return records;
}
