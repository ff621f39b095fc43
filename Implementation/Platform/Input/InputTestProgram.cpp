// OVInputTest.exe, a device program for the input and clipboard tests: it plays the
// other process that types or uses the clipboard. The command line is a verb and its
// text, the text being everything after the verb's blank:
//   type <text>                 types the text (Platform::TypeText)
//   keys <d41 u41 ...>          key events: d (down) or u (up) and the key in hex
//   clip-set <text>             puts the text on the clipboard
//   clip-expect <text>          exit code 0 when the clipboard holds exactly the text, 2 when not
//   clip-hold <event> <ms>      opens the clipboard, sets the named event, holds it for ms
// Exit code 0 on success, 1 on failure, 3 for a bad command line.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "Clipboard/PlatformClipboard.h"
#include "Input/PlatformInput.h"
#include "Kernel/PlatformKernel.h"
#include "Process/PlatformProcess.h"
#include "Text/PlatformText.h"

namespace {

int KeyEvents(const std::u16string& list) {
  size_t position = 0;
  while (position < list.size()) {
    const size_t end = std::min(list.find(u' ', position), list.size());
    const std::string token = Platform::ToUtf8(list.substr(position, end - position));
    position = end + 1;
    if (token.empty()) continue;
    if (token.size() < 2 || (token[0] != 'd' && token[0] != 'u')) return 3;
    const unsigned long key = std::strtoul(token.c_str() + 1, nullptr, 16);
    if (key == 0 || key > 0xFE) return 3;
    keybd_event(static_cast<BYTE>(key), 0, token[0] == 'u' ? KEYEVENTF_KEYUP : 0, 0);
  }
  return 0;
}

int HoldClipboard(const std::u16string& arguments) {
  const size_t blank = arguments.find(u' ');
  if (blank == std::u16string::npos) return 3;
  const std::u16string eventName = arguments.substr(0, blank);
  const DWORD milliseconds = static_cast<DWORD>(wtolW(arguments.c_str() + blank + 1));
  if (!OpenClipboard(nullptr)) return 1;
  HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  if (opened != nullptr) SetEvent(opened);
  Sleep(milliseconds);
  CloseClipboard();
  if (opened != nullptr) CloseHandle(opened);
  return 0;
}

}  // namespace

int WinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  const std::u16string line = commandLine != nullptr ? commandLine : u"";
  const size_t blank = line.find(u' ');
  const std::u16string verb = line.substr(0, blank);
  const std::u16string text = blank == std::u16string::npos ? std::u16string() : line.substr(blank + 1);
  if (verb == u"type") return Platform::TypeText(text) ? 0 : 1;
  if (verb == u"keys") return KeyEvents(text);
  if (verb == u"clip-set") return Platform::WriteClipboardText(text) ? 0 : 1;
  if (verb == u"clip-expect") {
    std::u16string held;
    if (!Platform::ReadClipboardText(&held, 5000)) return 1;
    return held == text ? 0 : 2;
  }
  if (verb == u"clip-hold") return HoldClipboard(text);
  return 3;
}
