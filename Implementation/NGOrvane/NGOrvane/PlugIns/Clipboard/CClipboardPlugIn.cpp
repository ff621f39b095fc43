// The clipboard output plug-in: settings, data paths and the delivery of one packet
// as pasted pieces and typed keys.
#include "CClipboardPlugIn.h"

#include <new>

#include "CXmlNode.h"
#include "FeedbackSettingsIo.h"
#include "IPlugInHost.h"
#include "ModuleDescriptor.h"
#include "Time/PlatformTime.h"
#include "Windows/PlatformWindows.h"

CClipboardPlugIn::CClipboardPlugIn()
    : m_typer(m_keySettings, m_controlKeys), m_pasteKeys(m_keySettings, m_builtInKeys) {
  m_keySettings.InterChar = static_cast<int32_t>(m_settings.InterCharDelay);
}

CClipboardPlugIn::~CClipboardPlugIn() { ClearFeedback(); }

uint32_t CClipboardPlugIn::GetVersion() { return OrvaneModuleVersion; }
uint32_t CClipboardPlugIn::GetType() { return KindOutput; }

uint32_t CClipboardPlugIn::Init(IPlugInHost* host) {
  m_host = host;
  if (!m_paths.Open()) return 1;
  m_iterator.SetHost(host);
  // Without the window every paste fails and is logged; typed keys still work.
  m_paster.Create();
  return 0;
}

uint32_t CClipboardPlugIn::Deinit() {
  m_paths.Close();
  m_paster.Destroy();
  return 0;
}

uint32_t CClipboardPlugIn::GetConfigDefinition(CXmlNode* element) {
  if (element == nullptr) return 1;
  WriteClipboardDefinition(element);
  return 0;
}

void CClipboardPlugIn::ClearFeedback() {
  DeleteFeedbackSettings(&m_receiveFeedback);
  DeleteFeedbackSettings(&m_sendFeedback);
}

uint32_t CClipboardPlugIn::SetConfig(CXmlNode* element) {
  // Waits for a running delivery, so the settings never change under it.
  COutputPaths::CSendTurn turn(m_paths);
  if (element != nullptr) {
    m_settings = ClipboardSettings();
    ClearFeedback();
    ReadClipboardSettings(element, m_settings, [this](const WCHAR* text) { Log(LogError, text); });

    m_controlKeys.Reset();
    for (uint32_t c = 0; c < ClipboardControlKeys; ++c)
      m_controlKeys.Change(static_cast<int32_t>(c), m_settings.ControlKeys[c]);
    m_keySettings.InterChar = static_cast<int32_t>(m_settings.InterCharDelay);

    const struct {
      const char* path;
      FeedbackSettings** holder;
    } feedback[] = {{"Feedback\\ReceiveData", &m_receiveFeedback}, {"Feedback\\SendData", &m_sendFeedback}};
    for (const auto& item : feedback) {
      CXmlNode found;
      if (element->FindChildPath(&found, item.path) == 0) continue;
      NewFeedbackSettings(item.holder);
      ReadFeedbackSettings(item.holder, &found);
    }
  }
  m_iterator.SetEscapes(m_settings.Escape);
  return 0;
}

uint32_t CClipboardPlugIn::GetConfig(CXmlNode* element) { return element == nullptr ? 1 : 0; }

uint32_t CClipboardPlugIn::RegisterDataPath(uint8_t path, CXmlNode* stepElement) {
  (void)stepElement;
  return m_paths.Register(path);
}

uint32_t CClipboardPlugIn::UnregisterDataPath(uint8_t path) { return m_paths.Unregister(path); }

uint32_t CClipboardPlugIn::ProcessData(DataPacket* packet) {
  if (packet == nullptr) return 0;
  const COutputPaths::Delivery delivery = m_paths.Deliver(packet->DataPath, [&](const COutputPaths::CPath& entry) {
    try {
      Send(entry, *packet);
    } catch (const std::bad_alloc&) {
      // The collected text did not fit in memory: nothing more of the packet goes out.
      Log(LogError, u"Clipboard: Error in dispatching data.");
    }
  });
  if (delivery == COutputPaths::Delivery::Cut) Log(LogWarning, u"CLIPBOARD: Data path stopped, data cut short");
  if (delivery == COutputPaths::Delivery::Dropped) Log(LogWarning, u"CLIPBOARD: Data path stopped, data dropped");
  return 0;
}

void CClipboardPlugIn::Log(uint32_t level, const WCHAR* text) {
  if (m_host != nullptr) m_host->Log(level, text);
}

void CClipboardPlugIn::PlayFeedback(const FeedbackSettings* settings) {
  if (m_host != nullptr && settings != nullptr) m_host->PlayFeedback(settings);
}

void CClipboardPlugIn::Pause(const COutputPaths::CPath& entry, uint32_t ms) {
  if (ms != 0) entry.Pause(ms);
}

void CClipboardPlugIn::WaitUntilHandled(const COutputPaths::CPath& entry, DWORD thread) {
  if (thread == 0) return;  // no application in front: nobody reads the keys
  // In short turns, so that removing the path is not held up by a slow application.
  constexpr DWORD kTurnMs = 50;
  const DWORD start = GetTickCount();
  while (!entry.IsRemoved() && GetTickCount() - start < PasteTakenTimeoutMs) {
    if (Platform::WaitForThreadInputHandled(thread, kTurnMs) != WAIT_TIMEOUT) return;
  }
}

void CClipboardPlugIn::PasteText(const COutputPaths::CPath& entry, std::u16string& text, bool& erroneous) {
  // The keys go to the thread of the window in front.
  const DWORD target = text.empty() ? 0 : GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  if (m_paster.Paste(text, m_settings.RemoteClipboardWindowClass, m_pasteKeys)) {
    WaitUntilHandled(entry, target);
    Pause(entry, m_settings.PostPasteDelay);
  } else {
    Log(LogError, u"Clipboard: Error in dispatching data.");
    // The piece is lost: the delivery must not report success.
    erroneous = true;
  }
  text.clear();
}

void CClipboardPlugIn::Send(const COutputPaths::CPath& entry, const DataPacket& packet) {
  if (entry.IsRemoved()) return;
  PlayFeedback(m_receiveFeedback);
  Log(LogMessage, u"CLIPBOARD: Data Received");

  const bool sequences = m_settings.Escape != 0 || (packet.ControlCode & ControlEscapes) != 0;
  bool erroneous = false;
  std::u16string text;
  m_iterator.Begin(&packet);
  while (!entry.IsRemoved()) {
    WCHAR c = 0;
    if (m_iterator.Next(&c) == 0) {
      PasteText(entry, text, erroneous);
      break;
    }
    bool virtualKey = m_iterator.IsVirtualKey() != 0;
    if (sequences && c == u'\\' && m_iterator.WasExpanded() == 0) {
      // The character after the backslash is taken as it is.
      WCHAR next = 0;
      if (m_iterator.Next(&next) != 0) {
        c = next;
        virtualKey = m_iterator.IsVirtualKey() != 0;
      } else {
        Log(LogError, u"CLIPBOARD: Invalid escape sequence");
        erroneous = true;
      }
    }
    if (!virtualKey && (c >= 32 || !m_settings.IsTyped(c))) {
      text.push_back(c);
      continue;
    }
    if (!text.empty()) PasteText(entry, text, erroneous);
    m_typer.SendKey(c, virtualKey);
    Pause(entry, m_settings.InterCharDelay);
  }

  if (entry.IsRemoved()) return;
  PlayFeedback(m_sendFeedback);
  if (erroneous)
    Log(LogWarning, u"CLIPBOARD: Error found in Data processing");
  else
    Log(LogMessage, u"CLIPBOARD: Data processing complete");
}
