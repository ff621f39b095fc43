// CInputMethods: the device's input-method services that the keystroke output uses:
// the soft input panel's current input method (Coredll.dll) and the shell's
// input-context features (aygshell.dll), both loaded by name and each optional.
//
//   CInputMethods methods;
//   methods.Load();                          // Init
//   methods.RefreshInputMethod();           // before a delivery with Keystroke on
//   methods.SwitchOffSuggestions(window);   // a foreground window not seen before
//   methods.Unload();                        // Deinit
#pragma once

#include "Base/PlatformTypes.h"
#include "Shell/PlatformShell.h"
#include "Windows/PlatformWindows.h"

class CInputMethods {
public:
  CInputMethods() = default;
  ~CInputMethods() { Unload(); }
  CInputMethods(const CInputMethods&) = delete;
  CInputMethods& operator=(const CInputMethods&) = delete;

  // Loads both libraries and looks up the four entry points; missing ones stay null.
  void Load();
  void Unload();

  // Reads the current input method and sets it again, so that the panel's keyboard
  // takes the keys that follow. Needs both input-method entries.
  void RefreshInputMethod();
  // Word suggestion of the window off, when it is on. Needs both input-context entries.
  void SwitchOffSuggestions(HWND window);

private:
  HMODULE m_coreLibrary = nullptr;
  HMODULE m_shellLibrary = nullptr;
  SipGetCurrentIMFunction m_sipGetCurrentIM = nullptr;
  SipSetCurrentIMFunction m_sipSetCurrentIM = nullptr;
  SHGetInputContextFunction m_getInputContext = nullptr;
  SHSetInputContextFunction m_setInputContext = nullptr;
};
