// MessageBoxW on a device without a screen: the box is recorded where a test or a person
// at the device console reads it, and answered with the device's chosen button.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Files/PlatformFiles.h"
#include "Registry/PlatformRegistry.h"
#include "Text/PlatformText.h"
#include "Windows/PlatformWindows.h"

namespace {

std::vector<int> Buttons(UINT type) {
  switch (type & 0x0Fu) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

// Tabs and line breaks inside the texts would break the one-line-per-box form.
std::string OneLine(LPCWSTR text) {
  std::string line = text != nullptr ? Platform::ToUtf8(text) : std::string();
  for (char& c : line)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return line;
}

void Record(LPCWSTR text, LPCWSTR caption) {
  std::optional<std::string> root = Platform::DeviceRoot();
  if (!root) return;
  const std::string folder = *root + "/.device";
  mkdir(folder.c_str(), 0700);
  const std::string path = folder + "/messageboxes.log";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const std::string line = OneLine(caption) + "\t" + OneLine(text) + "\n";
  // One write with O_APPEND keeps lines of several processes whole.
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;
  close(fd);
}

}  // namespace

extern "C" int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  Record(text, caption);
  const std::vector<int> buttons = Buttons(type);
  const DWORD chosen = Platform::ReadDeviceSettingNumber(u"MessageBox", u"Answer", 0);
  for (int button : buttons)
    if (static_cast<DWORD>(button) == chosen) return button;
  const size_t defaultButton = (type & MB_DEFBUTTON3) != 0 ? 2 : (type & MB_DEFBUTTON2) != 0 ? 1 : 0;
  return buttons[defaultButton < buttons.size() ? defaultButton : 0];
}
