// The input-method and input-context services of the keystroke output.
#include "CInputMethods.h"

#include "Modules/PlatformModules.h"

namespace {
// A library that did not load yields a null entry just like a missing export, so the methods below
// test the function pointers and not the library handles.
template <class Function> Function Entry(HMODULE library, LPCWSTR name) {
  return library != nullptr ? reinterpret_cast<Function>(GetProcAddressW(library, name)) : nullptr;
}
}  // namespace

void CInputMethods::Load() {
  // Frees what an earlier Load took, so loading twice does not leave an extra reference on either
  // library.
  Unload();
  m_coreLibrary = LoadLibraryW(u"Coredll.dll");
  m_shellLibrary = LoadLibraryW(u"aygshell.dll");
  m_sipGetCurrentIM = Entry<SipGetCurrentIMFunction>(m_coreLibrary, u"SipGetCurrentIM");
  m_sipSetCurrentIM = Entry<SipSetCurrentIMFunction>(m_coreLibrary, u"SipSetCurrentIM");
  m_getInputContext = Entry<SHGetInputContextFunction>(m_shellLibrary, u"SHGetInputContext");
  m_setInputContext = Entry<SHSetInputContextFunction>(m_shellLibrary, u"SHSetInputContext");
}

void CInputMethods::Unload() {
  // The entries point into the two libraries and must not outlive them. With the handles nulled as
  // well, a further call, such as the destructor's after Deinit, does nothing.
  m_sipGetCurrentIM = nullptr;
  m_sipSetCurrentIM = nullptr;
  m_getInputContext = nullptr;
  m_setInputContext = nullptr;
  if (m_coreLibrary != nullptr) FreeLibrary(m_coreLibrary);
  if (m_shellLibrary != nullptr) FreeLibrary(m_shellLibrary);
  m_coreLibrary = nullptr;
  m_shellLibrary = nullptr;
}

void CInputMethods::RefreshInputMethod() {
  if (m_sipGetCurrentIM == nullptr || m_sipSetCurrentIM == nullptr) return;
  CLSID current{};
  // When the read fails nothing is set, so the zeroed CLSID is not made the current method.
  if (m_sipGetCurrentIM(&current)) m_sipSetCurrentIM(&current);
}

void CInputMethods::SwitchOffSuggestions(HWND window) {
  if (m_getInputContext == nullptr || m_setInputContext == nullptr) return;
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (m_getInputContext(window, SHIC_FEATURE_AUTOSUGGEST, &value, &size) == S_OK && value != 0) {
    const DWORD off = 0;
    m_setInputContext(window, SHIC_FEATURE_AUTOSUGGEST, &off);
  }
}
