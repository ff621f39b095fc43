// OVTextApp, the device's text application: a top-level window (class "OVTextApp",
// title "Text Application") filled by one multi-line edit control that holds the focus,
// so whatever is typed into the device while it is in front lands in it. The device
// console's "text" verb and the tests read what it received from the edit control.
//
// A second start brings the running one to the front and ends.
#include "Controls/PlatformControls.h"
#include "Process/PlatformProcess.h"
#include "Windows/PlatformWindows.h"

namespace {

constexpr WCHAR kClassName[] = u"OVTextApp";
constexpr WCHAR kTitle[] = u"Text Application";
constexpr int kEditId = 100;

HWND g_edit = nullptr;

LRESULT CALLBACK TextAppWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      g_edit = CreateWindowExW(0, u"EDIT", u"",
                               WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, 0, 0,
                               create->cx, create->cy, window, reinterpret_cast<HMENU>(static_cast<uintptr_t>(kEditId)),
                               create->hInstance, nullptr);
      if (g_edit == nullptr) return -1;
      // Everything typed is kept, however much it is.
      SendMessageW(g_edit, EM_LIMITTEXT, 0, 0);
      SetFocus(g_edit);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && g_edit != nullptr) SetFocus(g_edit);
      return 0;
    case WM_SETFOCUS:
      if (g_edit != nullptr) SetFocus(g_edit);
      return 0;
    case WM_SIZE:
      if (g_edit != nullptr) MoveWindow(g_edit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_DESTROY:
      g_edit = nullptr;
      PostQuitMessage(0);
      return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand) {
  if (HWND running = FindWindowW(kClassName, kTitle)) {
    SetForegroundWindow(running);
    return 0;
  }
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &TextAppWindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kClassName;
  if (RegisterClassW(&windowClass) == 0) return 1;
  HWND window = CreateWindowExW(0, kClassName, kTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  SetFocus(g_edit);

  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
