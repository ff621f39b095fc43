// The window procedure of the system class "EDIT", registered in every process when
// the platform library loads. Each control keeps its CEditControl in its window's
// extra bytes; the device-wide title mirrors the text after every change.
#include <algorithm>
#include <cstring>

#include "Clipboard/PlatformClipboard.h"
#include "Controls/CEditControl.h"
#include "Controls/EditTextFile.h"
#include "Controls/PlatformControls.h"
#include "Windows/WindowsHooks.h"

namespace Platform::Controls {
namespace {

// How long a paste waits for another window to close the clipboard.
constexpr DWORD kPasteWaitMs = 500;

// Allocated in WM_NCCREATE and deleted in WM_NCDESTROY; the window's extra bytes hold the only
// lasting pointer to it.
struct EditWindow {
  explicit EditWindow(DWORD style) : edit(style) {}
  CEditControl edit;
  // Stays null for a window without WS_CHILD, and Changed then stops after updating the title.
  HWND parent = nullptr;  // child controls tell their parent about changes
  WORD id = 0;
};

// Null until WM_NCCREATE has stored the state, and again once WM_NCDESTROY has cleared it.
EditWindow* StateOf(HWND window) { return reinterpret_cast<EditWindow*>(GetWindowLongPtrW(window, 0)); }

void Mirror(HWND window, const CEditControl& edit) {
  const std::u16string& text = edit.Text();
  SetWindowRecordText(window, text.c_str(), static_cast<int>(std::min<size_t>(text.size(), 0x7FFFFFFF)));
}

// After a change: the title, then the parent's notifications. The parent may change or
// destroy the control while it handles them, so nothing of the state is used after.
LRESULT Changed(HWND window, EditWindow& state, CEditControl::Change change) {
  if (change.changed) Mirror(window, state.edit);
  // Copied before the first send because destroying the control frees state. The change is passed
  // by value for the same reason, so the second notification can still be decided after the first.
  const HWND parent = state.parent;
  const WORD id = state.id;
  if (parent == nullptr) return 0;
  if (change.changed) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(window));
  if (change.truncated) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, EN_MAXTEXT), reinterpret_cast<LPARAM>(window));
  return 0;
}

// Takes the text out of the clipboard, closes it, and only then changes the control, so the
// clipboard is not held open while the parent handles the notification.
LRESULT Paste(HWND window, EditWindow& state) {
  if (state.edit.ReadOnly() || !IsClipboardFormatAvailable(CF_UNICODETEXT)) return 0;
  if (!OpenClipboardWaiting(window, kPasteWaitMs)) return 0;
  std::u16string text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    // The block may be larger than the text or lack a terminator, so the scan stops at whichever
    // comes first. A block of 8 bytes holding "ab" and a zero has 4 units and gives length 2.
    const size_t units = LocalSize(data) / 2;
    const auto* characters = static_cast<const char16_t*>(data);
    size_t length = 0;
    while (length < units && characters[length] != 0) ++length;
    text.assign(characters, length);
  }
  CloseClipboard();
  // A single-line control takes the first line only.
  if (!state.edit.Multiline()) {
    const size_t lineEnd = text.find_first_of(u"\r\n");
    if (lineEnd != std::u16string::npos) text.resize(lineEnd);
  }
  return Changed(window, state, state.edit.ReplaceSelection(text));
}

// The pointers receive full 32-bit offsets, but the result has only 16 bits for each end. The
// selection 1 to 3 answers 0x00030001, and an end beyond 0xFFFF makes the result -1 while the
// pointers still get the offsets.
LRESULT GetSelection(const CEditControl& edit, WPARAM wParam, LPARAM lParam) {
  const size_t start = edit.SelectionStart();
  const size_t end = edit.SelectionEnd();
  if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
  if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
  if (start > 0xFFFF || end > 0xFFFF) return -1;
  return MAKELRESULT(start, end);
}

LRESULT CopyText(const CEditControl& edit, WPARAM capacity, LPARAM buffer) {
  // A capacity of 0 must leave here, since capacity - 1 would wrap to a huge count below.
  if (capacity == 0 || buffer == 0) return 0;
  const std::u16string& text = edit.Text();
  const size_t count = std::min<size_t>(text.size(), capacity - 1);
  auto* destination = reinterpret_cast<WCHAR*>(buffer);
  std::memcpy(destination, text.data(), count * sizeof(WCHAR));
  destination[count] = 0;
  return static_cast<LRESULT>(count);
}

LRESULT CALLBACK EditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // During WM_NCCREATE the extra bytes hold no state yet. Other messages that arrive without a
  // state get the default handling.
  EditWindow* state = message == WM_NCCREATE ? nullptr : StateOf(window);
  if (state == nullptr && message != WM_NCCREATE) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      auto* made = new EditWindow(static_cast<DWORD>(create->style));
      if ((static_cast<DWORD>(create->style) & WS_CHILD) != 0) {
        made->parent = create->hwndParent;
        // A child's hMenu is its identifier, cut to the 16 bits that fit in the low word of
        // WM_COMMAND.
        made->id = static_cast<WORD>(reinterpret_cast<uintptr_t>(create->hMenu));
      }
      // Must be stored by the end of this message, because WM_CREATE already works on the state.
      SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(made));
      return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // The window name can be a small integer in place of a pointer, which must not be read as
      // text. The initial text is only mirrored, so the parent gets no EN_CHANGE for it.
      state->edit.SetText(create->lpszName != nullptr && !IS_INTRESOURCE(create->lpszName) ? create->lpszName : u"");
      Mirror(window, state->edit);
      return 0;
    }
    case WM_NCDESTROY:
      // Cleared before the delete so that a message sent during the default handling finds null
      // and not a freed state.
      SetWindowLongPtrW(window, 0, 0);
      delete state;
      return DefWindowProcW(window, message, wParam, lParam);

    case WM_CHAR:
      if (wParam == 22) return Paste(window, *state);  // Control+V
      return Changed(window, *state, state->edit.TypeCharacter(static_cast<WCHAR>(wParam)));
    case WM_KEYDOWN: return Changed(window, *state, state->edit.KeyDown(static_cast<UINT>(wParam)));
    case WM_PASTE: return Paste(window, *state);
    case WM_LBUTTONDOWN: SetFocus(window); return 0;

    case WM_SETTEXT: {
      state->edit.SetText(lParam != 0 ? reinterpret_cast<LPCWSTR>(lParam) : u"");
      // A multi-line control does not announce text set by its program.
      if (state->edit.Multiline()) {
        Mirror(window, state->edit);
        return TRUE;
      }
      // Nothing can be truncated here, as SetText ignores the limit. The state may be gone when
      // this returns, so the answer does not depend on it.
      Changed(window, *state, CEditControl::Change{true, false});
      return TRUE;
    }
    case WM_GETTEXT: return CopyText(state->edit, wParam, lParam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(state->edit.Text().size());

    case EM_GETSEL: return GetSelection(state->edit, wParam, lParam);
    // Only the low 32 bits count and are read as signed, so a -1 passed as 0xFFFFFFFF still
    // reaches SetSelection as -1.
    case EM_SETSEL: state->edit.SetSelection(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam)); return 0;
    case EM_REPLACESEL:
      return Changed(window, *state,
                     state->edit.ReplaceSelection(lParam != 0 ? reinterpret_cast<LPCWSTR>(lParam) : u""));
    case EM_LIMITTEXT: state->edit.SetLimit(static_cast<DWORD>(wParam)); return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(state->edit.Limit());
    case kEditSaveTextMessage: return SaveEditText(static_cast<uint64_t>(wParam), state->edit.Text());

    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// The variable exists so that its initializer registers the class while the library loads.
// cbWndExtra reserves the room for the pointer that StateOf reads at offset 0.
[[maybe_unused]] const bool g_registered = [] {
  WNDCLASSW windowClass{};
  windowClass.style = CS_DBLCLKS | CS_PARENTDC;
  windowClass.lpfnWndProc = &EditWindowProc;
  windowClass.cbWndExtra = sizeof(LONG_PTR);
  windowClass.lpszClassName = u"EDIT";
  return RegisterSystemClassW(&windowClass) != FALSE;
}();

}  // namespace
}  // namespace Platform::Controls
