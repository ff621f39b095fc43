// OVWinTest.exe, a device program for the window tests. The first word of its command
// line says what it does:
//   serve <title> [<ms>]     makes a window of class "OVWinTestServer" with that title,
//                            sleeps ms without looking at its queue (a hung window),
//                            then runs its message loop; the exit code is WM_QUIT's
//   hold <title> <event>     as serve, but runs its message loop only once the named
//                            event is set (at most a minute later)
//   find <class> <title> <n> posts WM_USER+1 with wParam n to the window found;
//                            2 when none is found, 3 when the post fails
//   front <class> <title>    SetForegroundWindow on the window found (handle | 1)
//   isfront <class> <title>  0 when the window found is the foreground window, else 1
//   rename <class> <title> <new title>  SetWindowTextW on the window found
// The server's window answers:
//   WM_USER+1 (posted, n)  posts WM_USER+2 with n+1 and its process id to the window of
//                          class "RecorderWindow" titled "sink"
//   WM_USER+3 (sent, n)    answers 2n
//   WM_USER+4 (sent, ms)   sleeps ms, answers 1
//   WM_USER+5 (sent)       sends WM_USER+6 to the sink and answers its answer plus 1
//   WM_CHAR                after 100 ms, takes the character as its title
//   WM_DESTROY             PostQuitMessage(7)
#include <cstdlib>
#include <string>

#include "Kernel/PlatformKernel.h"
#include "Process/PlatformProcess.h"
#include "Text/PlatformText.h"
#include "Windows/PlatformWindows.h"

namespace {

constexpr const char16_t* kServerClass = u"OVWinTestServer";

std::u16string Word(const std::u16string& line, size_t index) {
  size_t start = 0;
  for (size_t i = 0;; ++i) {
    while (start < line.size() && line[start] == u' ') ++start;
    size_t end = line.find(u' ', start);
    if (end == std::u16string::npos) end = line.size();
    if (i == index) return line.substr(start, end - start);
    if (end == line.size()) return {};
    start = end;
  }
}

// The words from index on, as one text (titles may hold blanks only at the end).
std::u16string Rest(const std::u16string& line, size_t index) {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) {
    while (start < line.size() && line[start] == u' ') ++start;
    start = line.find(u' ', start);
    if (start == std::u16string::npos) return {};
  }
  while (start < line.size() && line[start] == u' ') ++start;
  return line.substr(start);
}

DWORD Number(const std::u16string& text) {
  return static_cast<DWORD>(std::strtoul(Platform::ToUtf8(text).c_str(), nullptr, 0));
}

HWND Sink() { return FindWindowW(u"RecorderWindow", u"sink"); }

LRESULT ServerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_USER + 1:
      PostMessageW(Sink(), WM_USER + 2, wParam + 1, static_cast<LPARAM>(GetCurrentProcessId()));
      return 0;
    case WM_USER + 3: return static_cast<LRESULT>(wParam * 2);
    case WM_USER + 4: Sleep(static_cast<DWORD>(wParam)); return 1;
    case WM_USER + 5: return SendMessageW(Sink(), WM_USER + 6, 0, 0) + 1;
    case WM_CHAR: {
      Sleep(100);
      const char16_t title[2] = {static_cast<char16_t>(wParam), 0};
      SetWindowTextW(window, title);
      return 0;
    }
    case WM_DESTROY: PostQuitMessage(7); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

int Serve(const std::u16string& title, DWORD hangMs, const std::u16string& gate = {}) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = ServerProc;
  windowClass.lpszClassName = kServerClass;
  if (RegisterClassW(&windowClass) == 0) return 100;
  HWND window = CreateWindowExW(0, kServerClass, title.c_str(), 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr) return 101;
  if (hangMs != 0) Sleep(hangMs);
  if (!gate.empty()) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, gate.c_str());
    if (event == nullptr) return 102;
    WaitForSingleObject(event, 60000);
    CloseHandle(event);
  }
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace

int WinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  const std::u16string line = commandLine;
  const std::u16string verb = Word(line, 0);
  if (verb == u"serve") return Serve(Word(line, 1), Number(Word(line, 2)));
  if (verb == u"hold") return Serve(Word(line, 1), 0, Word(line, 2));
  HWND found = FindWindowW(Word(line, 1).c_str(), Word(line, 2).c_str());
  if (verb == u"find") {
    if (found == nullptr) return 2;
    return PostMessageW(found, WM_USER + 1, Number(Word(line, 3)), 0) ? 0 : 3;
  }
  if (verb == u"front") {
    if (found == nullptr) return 2;
    return SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(found) | 1)) ? 0 : 1;
  }
  if (verb == u"isfront") return found != nullptr && GetForegroundWindow() == found ? 0 : 1;
  if (verb == u"rename") {
    if (found == nullptr) return 2;
    return SetWindowTextW(found, Rest(line, 3).c_str()) ? 0 : 1;
  }
  return 99;
}
