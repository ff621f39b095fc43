// The keystroke output plug-in: settings, data paths and the typing of one packet.
#include "CKeystrokePlugIn.h"

#include "CXmlNode.h"
#include "FeedbackSettingsIo.h"
#include "IPlugInHost.h"
#include "Input/PlatformInput.h"
#include "ModuleDescriptor.h"
#include "Windows/PlatformWindows.h"

namespace {

// The modifier that the letter after "\s" or "\e" names; 0 for none.
BYTE ModifierOf(WCHAR letter) {
  switch (letter) {
    case u'a':
    case u'A': return VK_MENU;
    case u'c':
    case u'C': return VK_CONTROL;
    case u's':
    case u'S': return VK_SHIFT;
    default: return 0;
  }
}

}  // namespace

// m_settings and m_keyMap are declared before m_sender, so both are constructed when it receives
// them. Keep that order in the class.
CKeystrokePlugIn::CKeystrokePlugIn() : m_settings(), m_sender(m_settings, m_keyMap) {}

CKeystrokePlugIn::~CKeystrokePlugIn() { ClearFeedback(); }

uint32_t CKeystrokePlugIn::GetVersion() { return OrvaneModuleVersion; }
uint32_t CKeystrokePlugIn::GetType() { return KindOutput; }

uint32_t CKeystrokePlugIn::Init(IPlugInHost* host) {
  m_host = host;
  // A failed Open ends Init before the input-method libraries are loaded.
  if (!m_paths.Open()) return 1;
  m_iterator.SetHost(host);
  m_inputMethods.Load();
  // In force until the first SetConfig.
  m_settings = DefaultKeystrokeSettings();
  return 0;
}

uint32_t CKeystrokePlugIn::Deinit() {
  m_stepElement = nullptr;
  // Closed before the input-method libraries are unloaded, since a delivery calls through
  // m_inputMethods.
  m_paths.Close();
  m_inputMethods.Unload();
  return 0;
}

uint32_t CKeystrokePlugIn::GetConfigDefinition(CXmlNode* element) {
  if (element == nullptr) return 1;
  WriteKeystrokeDefinition(element, ReadKeystrokeRegistryDefault());
  return 0;
}

void CKeystrokePlugIn::ClearFeedback() {
  DeleteFeedbackSettings(&m_receiveFeedback);
  DeleteFeedbackSettings(&m_sendFeedback);
}

uint32_t CKeystrokePlugIn::SetConfig(CXmlNode* element) {
  // Waits for a running delivery, so the settings and the key map never change under it.
  COutputPaths::CSendTurn turn(m_paths);
  // Everything goes back to its default before the element is read, so a setting that the new
  // element leaves out does not keep its previous value.
  m_settings = DefaultKeystrokeSettings();
  m_keyMap.Reset();
  ClearFeedback();
  m_stepElement = element;
  if (element == nullptr) {
    // The iterator is told the escape setting separately from m_settings, so both ways out of the
    // reset have to pass it on.
    m_iterator.SetEscapes(m_settings.Escape);
    return 0;
  }
  ReadKeystrokeSettings(element, m_settings, m_keyMap);
  m_iterator.SetEscapes(m_settings.Escape);

  const struct {
    const char* path;
    FeedbackSettings** holder;
  } feedback[] = {{"Feedback\\ReceiveData", &m_receiveFeedback}, {"Feedback\\SendData", &m_sendFeedback}};
  // One handle serves both lookups and is released once after the loop.
  CXmlNode* found = element->CreateHandle();
  if (found == nullptr) return 0;
  for (const auto& item : feedback) {
    // A feedback element that is absent creates no settings, and PlayFeedback skips a null
    // pointer.
    if (element->FindChildPath(found, item.path) == 0) continue;
    NewFeedbackSettings(item.holder);
    ReadFeedbackSettings(item.holder, found);
  }
  element->ReleaseHandle(found);
  return 0;
}

uint32_t CKeystrokePlugIn::GetConfig(CXmlNode* element) {
  if (element == nullptr) return 1;
  COutputPaths::CSendTurn turn(m_paths);
  // Starts from an empty element, so reading the configuration into the same element twice does
  // not double its children.
  element->RemoveAllChildren();
  WriteKeystrokeSettings(element, m_settings, m_keyMap);
  // Without feedback settings no empty Feedback element is written.
  if (m_receiveFeedback == nullptr && m_sendFeedback == nullptr) return 0;
  CXmlNode* feedback = element->CreateHandle();
  CXmlNode* child = element->CreateHandle();
  if (feedback != nullptr && child != nullptr && element->AddChild(feedback, "Feedback", nullptr)) {
    if (m_receiveFeedback != nullptr && feedback->AddChild(child, "ReceiveData", nullptr))
      WriteFeedbackSettings(&m_receiveFeedback, child);
    if (m_sendFeedback != nullptr && feedback->AddChild(child, "SendData", nullptr))
      WriteFeedbackSettings(&m_sendFeedback, child);
  }
  // Either handle may have failed on its own, so each is tested before its release.
  if (child != nullptr) element->ReleaseHandle(child);
  if (feedback != nullptr) element->ReleaseHandle(feedback);
  return 0;
}

uint32_t CKeystrokePlugIn::RegisterDataPath(uint8_t path, CXmlNode* stepElement) {
  (void)stepElement;
  return m_paths.Register(path);
}

uint32_t CKeystrokePlugIn::UnregisterDataPath(uint8_t path) { return m_paths.Unregister(path); }

uint32_t CKeystrokePlugIn::ProcessData(DataPacket* packet) {
  if (packet == nullptr) return 0;
  // The callback types the packet once the path has its turn. The producer gets 0 whatever the
  // outcome; a delivery cut short or dropped shows up as a warning in the log.
  switch (m_paths.Deliver(packet->DataPath, [&](const COutputPaths::CPath& entry) { Send(entry, *packet); })) {
    case COutputPaths::Delivery::Complete: break;
    case COutputPaths::Delivery::Cut: Log(LogWarning, u"KeyStroke, Data path stopped, data cut short"); break;
    case COutputPaths::Delivery::Dropped: Log(LogWarning, u"KeyStroke, Data path stopped, data dropped"); break;
  }
  return 0;
}

void CKeystrokePlugIn::Log(uint32_t level, const WCHAR* text) {
  if (m_host != nullptr) m_host->Log(level, text);
}

void CKeystrokePlugIn::PlayFeedback(const FeedbackSettings* settings) {
  if (m_host != nullptr && settings != nullptr) m_host->PlayFeedback(settings);
}

// Called with the backslash already consumed. For "\ss" the iterator gives 's' and then 's', so
// Shift is held; "\es" releases it. The caller reads the result as whether to pause, not as
// success.
bool CKeystrokePlugIn::SendSequence(bool& erroneous) {
  WCHAR second = 0;
  // The backslash was the packet's last character: it is typed itself, so "end\" arrives whole,
  // but the packet counts as erroneous.
  if (m_iterator.Next(&second) == 0) {
    Log(LogError, u"KeyStroke, Invalid escape sequence");
    erroneous = true;
    m_sender.SendKey(u'\\', false);
    return true;
  }
  // Any other character is typed without its backslash: with Escape off and the control-code bit
  // set, "A\tB" becomes "AtB".
  if (second != u's' && second != u'S' && second != u'e' && second != u'E') {
    m_sender.SendKey(second, m_iterator.IsVirtualKey() != 0);
    return true;
  }
  WCHAR third = 0;
  // A packet that ends here and a letter that names no modifier both give 0. What was read is
  // dropped, so "a\sxb" types "ab".
  const BYTE modifier = m_iterator.Next(&third) != 0 ? ModifierOf(third) : static_cast<BYTE>(0);
  if (modifier == 0) {
    Log(LogError, u"KeyStroke, Invalid escape sequence");
    erroneous = true;
    return false;
  }
  if (second == u's' || second == u'S')
    m_sender.Hold(modifier);
  else
    m_sender.Release(modifier);
  return true;
}

void CKeystrokePlugIn::Send(const COutputPaths::CPath& entry, const DataPacket& packet) {
  // The path can be unregistered while its packet waits for the turn; then nothing is played or
  // typed.
  if (entry.IsRemoved()) return;
  PlayFeedback(m_receiveFeedback);
  Log(LogMessage, u"KeyStroke, Data Received");

  // A modifier left down from elsewhere would otherwise change the first characters, for example
  // turn "ef" into "EF".
  m_sender.ReleaseModifiers();
  if (m_settings.Keystroke != 0) m_inputMethods.RefreshInputMethod();
  if (m_settings.IgnoreSuggestWords != 0) {
    HWND foreground = GetForegroundWindow();
    // The remembered window spares a query per packet while the foreground stays the same. Coming
    // back to an earlier window queries it again.
    if (foreground != m_lastForeground) {
      m_lastForeground = foreground;
      if (foreground != nullptr) m_inputMethods.SwitchOffSuggestions(foreground);
    }
  }

  // The packet's own bit enables the modifier sequences even when the Escape setting is off.
  const bool sequences = m_settings.Escape != 0 || (packet.ControlCode & ControlEscapes) != 0;
  bool erroneous = false;
  m_iterator.Begin(&packet);
  WCHAR character = 0;
  while (m_iterator.Next(&character) != 0) {
    bool pause = true;
    // A backslash that came out of an escape, as from "\x5c", is text and must not start a
    // sequence.
    if (sequences && character == u'\\' && m_iterator.WasExpanded() == 0)
      pause = SendSequence(erroneous);
    else
      m_sender.SendKey(character, m_iterator.IsVirtualKey() != 0);
    // The pause also follows the last character, so twenty characters at 50 ms take at least a
    // second.
    if (pause && m_settings.InterChar > 0) entry.Pause(static_cast<DWORD>(m_settings.InterChar));
    // Tested after the pause, so a path removed during it types no further character.
    if (entry.IsRemoved()) break;
  }

  // Reached after a cut as well, so no modifier stays down. A removed path then returns without
  // the send feedback or a closing message.
  m_sender.ReleaseModifiers();
  if (entry.IsRemoved()) return;
  PlayFeedback(m_sendFeedback);
  if (erroneous)
    Log(LogWarning, u"KeyStroke, Error found in Data processing");
  else
    Log(LogMessage, u"KeyStroke, Data processing complete");
}
