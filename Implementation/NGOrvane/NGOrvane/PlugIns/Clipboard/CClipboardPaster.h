// CClipboardPaster: pastes a text into the foreground application for the clipboard
// output. The text goes on the device's clipboard as Unicode text, owned by a hidden
// edit window of the plug-in; a remote clipboard window, when one is open, is told
// that the clipboard changed; then Control+V is pressed.
//
//   CClipboardPaster paster;
//   paster.Create();                        // Init, on the thread that owns the window
//   paster.Paste(u"text", remoteClass, sender);   // false: nothing was pasted
//   paster.Destroy();                       // Deinit
#pragma once

#include <string_view>

#include "Base/PlatformTypes.h"
#include "Windows/PlatformWindows.h"

class CKeySender;

class CClipboardPaster {
public:
  CClipboardPaster() = default;
  ~CClipboardPaster() { Destroy(); }
  CClipboardPaster(const CClipboardPaster&) = delete;
  CClipboardPaster& operator=(const CClipboardPaster&) = delete;

  // Creates the hidden edit window that owns the clipboard while it is written.
  void Create();
  void Destroy();
  HWND Window() const { return m_window; }

  // Puts text on the clipboard, notifies the window of class remoteClass and types
  // Control+V through sender. An empty text does nothing and succeeds. False when the
  // clipboard could not be opened or did not take the text; no key is pressed then.
  bool Paste(std::u16string_view text, const WCHAR* remoteClass, CKeySender& sender);

  // How long an open clipboard is waited for: another program (the application that
  // pastes the last piece) holds it only for a moment.
  static constexpr DWORD OpenTimeoutMs = 1000;
  // How long the remote clipboard window may take to answer its notification.
  static constexpr UINT NotifyTimeoutMs = 1000;

private:
  bool PutOnClipboard(std::u16string_view text);

  HWND m_window = nullptr;
};
