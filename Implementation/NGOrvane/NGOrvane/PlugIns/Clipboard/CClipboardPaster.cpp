// Putting a text on the clipboard and pasting it with Control+V.
#include "CClipboardPaster.h"

#include <cstring>

#include "Clipboard/PlatformClipboard.h"
#include "KeySending/CKeySender.h"
#include "Modules/PlatformModules.h"

namespace {
constexpr WCHAR kPasteCharacter = 22;  // Control+V in the built-in key map
}  // namespace

void CClipboardPaster::Create() {
  if (m_window != nullptr) return;
  m_window =
      CreateWindowExW(0, u"EDIT", nullptr, 0, 10, 175, 100, 20, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void CClipboardPaster::Destroy() {
  if (m_window != nullptr) DestroyWindow(m_window);
  m_window = nullptr;
}

bool CClipboardPaster::PutOnClipboard(std::u16string_view text) {
  if (m_window == nullptr || !Platform::OpenClipboardWaiting(m_window, OpenTimeoutMs)) return false;
  bool put = false;
  if (EmptyClipboard()) {
    HLOCAL block = LocalAlloc(LMEM_ZEROINIT, (text.size() + 1) * sizeof(WCHAR));
    if (block != nullptr) {
      std::memcpy(block, text.data(), text.size() * sizeof(WCHAR));
      // The clipboard owns the block only when it took it.
      put = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
      if (!put) LocalFree(block);
    }
  }
  CloseClipboard();
  return put;
}

bool CClipboardPaster::Paste(std::u16string_view text, const WCHAR* remoteClass, CKeySender& sender) {
  if (text.empty()) return true;
  if (!PutOnClipboard(text)) return false;
  if (HWND remote = FindWindowW(remoteClass, nullptr); remote != nullptr) {
    // A remote window that does not answer must not hold the delivery up.
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(remote, WM_DRAWCLIPBOARD, 0, 0, SMTO_ABORTIFHUNG, NotifyTimeoutMs, &answer);
  }
  sender.SendKey(kPasteCharacter, false);
  return true;
}
