// Device console verbs for windows, keys and the clipboard: "windows" lists the
// device's windows, "front" brings one to the front, "close" asks one to close, "text"
// shows what a window's edit control holds, "type" types text as a person at the
// keyboard, "clipboard get" and "clipboard set" read and write the clipboard's text.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "Clipboard/PlatformClipboard.h"
#include "Console/ConsoleVerbs.h"
#include "Controls/PlatformControls.h"
#include "Input/PlatformInput.h"
#include "Process/PlatformProcess.h"
#include "Text/PlatformText.h"
#include "Windows/WindowsHooks.h"

namespace Platform::Console {
namespace {

// Puts back together what the shell split, so names and texts with spaces need no quotes. Several
// spaces between unquoted words come out as one.
std::string Joined(const std::vector<std::string>& words) {
  std::string line;
  for (size_t i = 0; i < words.size(); ++i) line += (i > 0 ? " " : "") + words[i];
  return line;
}

std::string Hex(HWND window) {
  // Room for "0x", 16 digits and the terminator, 19 in all. Short values are padded to eight
  // digits: 0x1234 shows as 0x00001234, which fills the ten-character HANDLE column.
  char text[24];
  std::snprintf(text, sizeof(text), "0x%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  return text;
}

// Device executable names by process identifier.
std::map<DWORD, std::string> ProcessNames() {
  std::map<DWORD, std::string> names;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  // An empty map is no failure for the caller: the window list then shows "?" for each process.
  if (snapshot == INVALID_HANDLE_VALUE) return names;
  PROCESSENTRY32W entry{};
  // Process32FirstW needs the structure's size filled in beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    names[entry.th32ProcessID] = ToUtf8(entry.szExeFile);
  CloseToolhelp32Snapshot(snapshot);
  return names;
}

// Titles may hold line breaks (an edit control's title is its text): shown escaped.
std::string Printable(const std::u16string& text, size_t limit = 60) {
  std::string shown;
  // The limit counts units of the title, not what is shown: a line break counts as one although it
  // prints as two characters.
  for (size_t i = 0; i < text.size() && i < limit; ++i) {
    const char16_t c = text[i];
    if (c == u'\r')
      shown += "\\r";
    else if (c == u'\n')
      shown += "\\n";
    else if (c == u'\t')
      shown += "\\t";
    else
      shown += ToUtf8(std::u16string_view(&text[i], 1));
  }
  // A title of exactly 60 units is shown whole; one of 61 loses its last unit and gains the dots.
  if (text.size() > limit) shown += "...";
  return shown;
}

// The top-level window whose class (without regard to case) or else title (exactly) is name.
HWND FindTopLevel(const std::string& name) {
  const std::u16string wide = ToUtf16(name);
  // The class is tried first, so a window of that class wins over another one with that title.
  // Null when neither matches.
  if (HWND byClass = FindWindowW(wide.c_str(), nullptr)) return byClass;
  return FindWindowW(nullptr, wide.c_str());
}

int ListWindowsVerb(const CConsole& console, const std::vector<std::string>&) {
  if (!console.RequireDevice()) return kFailed;
  // Taken once, before the windows are listed; the window of a process that started in between
  // shows "?".
  const std::map<DWORD, std::string> names = ProcessNames();
  std::printf("%-10s %-24s %-8s %-20s %-7s %-5s %s\n", "HANDLE", "CLASS", "PID", "PROCESS", "VISIBLE", "FRONT",
              "TITLE");
  for (const WindowRecord& record : ListWindows()) {
    const auto name = names.find(record.processId);
    // The indent marks a child window, whose row comes below that of its parent.
    const std::string className = (record.parent != nullptr ? "  " : "") + ToUtf8(record.className);
    std::printf("%-10s %-24s %-8u %-20s %-7s %-5s \"%s\"\n", Hex(record.window).c_str(), className.c_str(),
                record.processId, name != names.end() ? name->second.c_str() : "?", record.visible ? "yes" : "no",
                record.foreground ? "yes" : "", Printable(record.title).c_str());
  }
  return kSucceeded;
}

int FrontVerb(const CConsole& console, const std::vector<std::string>& arguments) {
  if (!console.RequireDevice()) return kFailed;
  const std::string name = Joined(arguments);
  // When several windows share the class or title, the one FindWindowW answers is taken.
  HWND window = FindTopLevel(name);
  if (window == nullptr) return Fail("no window of class or title \"" + name + "\"");
  if (!SetForegroundWindow(window))
    return Fail("cannot bring " + Hex(window) + " to the front (error " + std::to_string(GetLastError()) + ")");
  std::printf("%s is in front\n", Hex(window).c_str());
  return kSucceeded;
}

int CloseVerb(const CConsole& console, const std::vector<std::string>& arguments) {
  if (!console.RequireDevice()) return kFailed;
  const std::string name = Joined(arguments);
  HWND window = FindTopLevel(name);
  if (window == nullptr) return Fail("no window of class or title \"" + name + "\"");
  // Posted, not sent: the verb doesn't wait, and success only means that the message was queued.
  // The window may still ask its user or stay open.
  if (!PostMessageW(window, WM_CLOSE, 0, 0))
    return Fail("cannot ask " + Hex(window) + " to close (error " + std::to_string(GetLastError()) + ")");
  std::printf("%s was asked to close\n", Hex(window).c_str());
  return kSucceeded;
}

int TextVerb(const CConsole& console, const std::vector<std::string>& arguments) {
  if (!console.RequireDevice()) return kFailed;
  const std::string name = Joined(arguments);
  HWND window = FindTopLevel(name);
  if (window == nullptr) return Fail("no window of class or title \"" + name + "\"");
  // The window itself when it is an edit control, else its first edit control.
  HWND edit = nullptr;
  // Set once the named window has been met. This relies on the list's order, in which each
  // top-level window is followed by its children.
  bool inside = false;
  // The next top-level window ends the search. With the rows A, child of A, B, edit of B, a search
  // for A stops at B and doesn't take B's edit control.
  for (const WindowRecord& record : ListWindows()) {
    if (record.window == window)
      inside = true;
    else if (inside && record.parent == nullptr)
      break;
    // Runs for the named window's own row as well, so a top-level edit control is found as itself.
    if (inside && CompareNoCase(record.className, u"EDIT") == 0) {
      edit = record.window;
      break;
    }
  }
  if (edit == nullptr) return Fail(Hex(window) + " has no edit control");
  std::u16string text;
  if (!ReadEditText(edit, &text))
    return Fail("cannot read the edit control " + Hex(edit) + " (error " + std::to_string(GetLastError()) + ")");
  std::printf("%s\n", ToUtf8(text).c_str());
  return kSucceeded;
}

int TypeVerb(const CConsole& console, const std::vector<std::string>& arguments) {
  if (!console.RequireDevice()) return kFailed;
  // Only asked so that having no window in front gets its own message; the keys themselves go
  // through TypeText.
  InputTarget target{};
  if (!ForegroundInputTarget(&target)) return Fail("no window is in front to take the keys");
  // Keys taken before a failure stay typed, so running the verb again may repeat them.
  if (!TypeText(ToUtf16(Joined(arguments))))
    return Fail("the window in front did not take every key (error " + std::to_string(GetLastError()) + ")");
  return kSucceeded;
}

int ClipboardGetVerb(const CConsole& console, const std::vector<std::string>&) {
  if (!console.RequireDevice()) return kFailed;
  std::u16string text;
  if (!ReadClipboardText(&text, 2000)) {
    // ReadClipboardText keeps the error of the step that failed, which tells a clipboard still
    // held after 2 seconds from one without text.
    if (GetLastError() == ERROR_ACCESS_DENIED) return Fail("the clipboard is held open by another window");
    return Fail("the clipboard holds no text");
  }
  // The line break is added for the console and is not part of the clipboard's text.
  std::printf("%s\n", ToUtf8(text).c_str());
  return kSucceeded;
}

int ClipboardSetVerb(const CConsole& console, const std::vector<std::string>& arguments) {
  if (!console.RequireDevice()) return kFailed;
  // With no owner window the clipboard is opened for this thread. The text is held device-wide, so
  // it stays after the console ends.
  if (!WriteClipboardText(ToUtf16(Joined(arguments)), nullptr, 2000))
    return Fail("cannot set the clipboard (error " + std::to_string(GetLastError()) + ")");
  return kSucceeded;
}

}  // namespace

void AddInputVerbs(std::vector<CVerb>& verbs) {
  verbs.push_back(CVerb{"windows", "", "list the device's windows, front first, each followed by its children", 0, 0,
                        ListWindowsVerb});
  // SIZE_MAX leaves the number of words open, since the verb joins them all into one name; the
  // text verbs below do the same.
  verbs.push_back(CVerb{"front", "<class or title>", "bring a window to the front", 1, SIZE_MAX, FrontVerb});
  verbs.push_back(CVerb{"close", "<class or title>", "ask a window to close (WM_CLOSE)", 1, SIZE_MAX, CloseVerb});
  verbs.push_back(CVerb{"text", "<class or title>", "show what a window's edit control holds", 1, SIZE_MAX, TextVerb});
  verbs.push_back(
      CVerb{"type", "<text>", "type text into the window in front, as at the keyboard", 1, SIZE_MAX, TypeVerb});
  verbs.push_back(CVerb{"clipboard get", "", "show the clipboard's text", 0, 0, ClipboardGetVerb});
  verbs.push_back(CVerb{"clipboard set", "<text>", "put text on the clipboard", 1, SIZE_MAX, ClipboardSetVerb});
}

}  // namespace Platform::Console
