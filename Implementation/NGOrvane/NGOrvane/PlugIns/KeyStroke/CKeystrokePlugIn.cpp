// The keystroke output plug-in: settings, data paths and the typing of one packet.
#include "CKeystrokePlugIn.h"

#include "CCriticalSectionScope.h"
#include "CXmlNode.h"
#include "FeedbackSettingsIo.h"
#include "IPlugInHost.h"
#include "Input/PlatformInput.h"
#include "ModuleDescriptor.h"
#include "Windows/PlatformWindows.h"

namespace {

// The send mutex for the life of a block: SetConfig waits for a running delivery, so
// the settings and the key map never change under it.
class CSendTurn {
public:
  explicit CSendTurn(HANDLE mutex) : m_mutex(mutex) {
    if (m_mutex == nullptr) return;
    const DWORD wait = WaitForSingleObject(m_mutex, INFINITE);
    m_owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  }
  ~CSendTurn() {
    if (m_owned) ReleaseMutex(m_mutex);
  }
  CSendTurn(const CSendTurn&) = delete;
  CSendTurn& operator=(const CSendTurn&) = delete;

private:
  HANDLE m_mutex;
  bool m_owned = false;
};

// The modifier that the letter after "\s" or "\e" names; 0 for none.
BYTE ModifierOf(WCHAR letter) {
  switch (letter) {
  case u'a':
  case u'A':
    return VK_MENU;
  case u'c':
  case u'C':
    return VK_CONTROL;
  case u's':
  case u'S':
    return VK_SHIFT;
  default:
    return 0;
  }
}

} // namespace

CKeystrokePlugIn::CKeystrokePlugIn() : m_settings(), m_sender(m_settings, m_keyMap) {
  InitializeCriticalSection(&m_pathLock);
}

CKeystrokePlugIn::~CKeystrokePlugIn() {
  {
    CCriticalSectionScope hold(m_pathLock);
    FreePaths();
  }
  if (m_sendMutex != nullptr) CloseHandle(m_sendMutex);
  ClearFeedback();
  DeleteCriticalSection(&m_pathLock);
}

uint32_t CKeystrokePlugIn::GetVersion() { return OrvaneModuleVersion; }
uint32_t CKeystrokePlugIn::GetType() { return KindOutput; }

uint32_t CKeystrokePlugIn::Init(IPlugInHost* host) {
  m_host = host;
  {
    CCriticalSectionScope hold(m_pathLock);
    FreePaths();
  }
  if (m_sendMutex == nullptr) m_sendMutex = CreateMutexW(nullptr, FALSE, nullptr);
  if (m_sendMutex == nullptr) return 1;
  m_iterator.SetHost(host);
  m_inputMethods.Load();
  m_settings = DefaultKeystrokeSettings();
  return 0;
}

uint32_t CKeystrokePlugIn::Deinit() {
  m_stepElement = nullptr;
  {
    CCriticalSectionScope hold(m_pathLock);
    FreePaths();
  }
  if (m_sendMutex != nullptr) CloseHandle(m_sendMutex);
  m_sendMutex = nullptr;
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
  CSendTurn turn(m_sendMutex);
  m_settings = DefaultKeystrokeSettings();
  m_keyMap.Reset();
  ClearFeedback();
  m_stepElement = element;
  if (element == nullptr) {
    m_iterator.SetEscapes(m_settings.Escape);
    return 0;
  }
  ReadKeystrokeSettings(element, m_settings, m_keyMap);
  m_iterator.SetEscapes(m_settings.Escape);

  const struct {
    const char* path;
    FeedbackSettings** holder;
  } feedback[] = {{"Feedback\\ReceiveData", &m_receiveFeedback}, {"Feedback\\SendData", &m_sendFeedback}};
  CXmlNode* found = element->CreateHandle();
  if (found == nullptr) return 0;
  for (const auto& item : feedback) {
    if (element->FindChildPath(found, item.path) == 0) continue;
    NewFeedbackSettings(item.holder);
    ReadFeedbackSettings(item.holder, found);
  }
  element->ReleaseHandle(found);
  return 0;
}

uint32_t CKeystrokePlugIn::GetConfig(CXmlNode* element) {
  if (element == nullptr) return 1;
  CSendTurn turn(m_sendMutex);
  element->RemoveAllChildren();
  WriteKeystrokeSettings(element, m_settings, m_keyMap);
  if (m_receiveFeedback == nullptr && m_sendFeedback == nullptr) return 0;
  CXmlNode* feedback = element->CreateHandle();
  CXmlNode* child = element->CreateHandle();
  if (feedback != nullptr && child != nullptr && element->AddChild(feedback, "Feedback", nullptr)) {
    if (m_receiveFeedback != nullptr && feedback->AddChild(child, "ReceiveData", nullptr))
      WriteFeedbackSettings(&m_receiveFeedback, child);
    if (m_sendFeedback != nullptr && feedback->AddChild(child, "SendData", nullptr))
      WriteFeedbackSettings(&m_sendFeedback, child);
  }
  if (child != nullptr) element->ReleaseHandle(child);
  if (feedback != nullptr) element->ReleaseHandle(feedback);
  return 0;
}

uint32_t CKeystrokePlugIn::RegisterDataPath(uint8_t path, CXmlNode* stepElement) {
  (void)stepElement;
  CCriticalSectionScope hold(m_pathLock);
  if (m_pathCount >= MaxPaths) return 1;
  auto entry = std::make_unique<PathEntry>();
  entry->Path.store(path);
  entry->AbortEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (entry->AbortEvent == nullptr) return 1;
  m_paths.push_back(std::move(entry));
  ++m_pathCount;
  return 0;
}

uint32_t CKeystrokePlugIn::UnregisterDataPath(uint8_t path) {
  HANDLE abortEvent = nullptr;
  bool last = false;
  {
    CCriticalSectionScope hold(m_pathLock);
    if (m_pathCount == 0) return 1;
    for (const auto& entry : m_paths) {
      if (path == kRemovedPath || entry->Path.load() != path) continue;
      entry->Path.store(kRemovedPath);
      abortEvent = entry->AbortEvent;
      break;
    }
    // A path that is not registered changes nothing: the count stays that of the
    // paths still served.
    if (abortEvent == nullptr) return 1;
    --m_pathCount;
    last = m_pathCount == 0;
    EventModify(abortEvent, EVENT_SET);
  }
  if (!last) return 0;

  // No entry is live, so no new delivery can start; wait for those in flight.
  while (InterlockedCompareExchange(&m_waitingDeliveries, 0, 0) > 0) {
    {
      CSendTurn turn(m_sendMutex);
    }
    if (InterlockedCompareExchange(&m_waitingDeliveries, 0, 0) > 0) Sleep(1);
  }
  CCriticalSectionScope hold(m_pathLock);
  if (m_pathCount == 0) FreePaths();
  return 0;
}

void CKeystrokePlugIn::FreePaths() {
  for (const auto& entry : m_paths) {
    if (entry->AbortEvent != nullptr) CloseHandle(entry->AbortEvent);
  }
  m_paths.clear();
  m_pathCount = 0;
}

uint32_t CKeystrokePlugIn::ProcessData(DataPacket* packet) {
  if (packet == nullptr) return 0;
  PathEntry* entry = nullptr;
  {
    CCriticalSectionScope hold(m_pathLock);
    for (const auto& candidate : m_paths) {
      const uint8_t path = candidate->Path.load();
      if (path == kRemovedPath || path != packet->DataPath) continue;
      entry = candidate.get();
      InterlockedIncrement(&m_waitingDeliveries);
      break;
    }
  }
  if (entry == nullptr) return 0;

  const HANDLE handles[2] = {m_sendMutex, entry->AbortEvent};
  const DWORD wait = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED_0) {
    Send(*entry, *packet);
    ReleaseMutex(m_sendMutex);
  }
  InterlockedDecrement(&m_waitingDeliveries);
  return 0;
}

void CKeystrokePlugIn::Log(uint32_t level, const WCHAR* text) {
  if (m_host != nullptr) m_host->Log(level, text);
}

void CKeystrokePlugIn::PlayFeedback(const FeedbackSettings* settings) {
  if (m_host != nullptr && settings != nullptr) m_host->PlayFeedback(settings);
}

bool CKeystrokePlugIn::SendSequence(bool& erroneous) {
  WCHAR second = 0;
  if (m_iterator.Next(&second) == 0) {
    Log(LogError, u"KeyStroke, Invalid escape sequence");
    erroneous = true;
    m_sender.SendKey(u'\\', false);
    return true;
  }
  if (second != u's' && second != u'S' && second != u'e' && second != u'E') {
    m_sender.SendKey(second, m_iterator.IsVirtualKey() != 0);
    return true;
  }
  WCHAR third = 0;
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

void CKeystrokePlugIn::Send(PathEntry& entry, const DataPacket& packet) {
  if (entry.Path.load() == kRemovedPath) return;
  PlayFeedback(m_receiveFeedback);
  Log(LogMessage, u"KeyStroke, Data Received");

  m_sender.ReleaseModifiers();
  if (m_settings.Keystroke != 0) m_inputMethods.RefreshInputMethod();
  if (m_settings.IgnoreSuggestWords != 0) {
    HWND foreground = GetForegroundWindow();
    if (foreground != m_lastForeground) {
      m_lastForeground = foreground;
      if (foreground != nullptr) m_inputMethods.SwitchOffSuggestions(foreground);
    }
  }

  const bool sequences = m_settings.Escape != 0 || (packet.ControlCode & ControlEscapes) != 0;
  bool erroneous = false;
  m_iterator.Begin(&packet);
  WCHAR character = 0;
  while (m_iterator.Next(&character) != 0) {
    bool pause = true;
    if (sequences && character == u'\\' && m_iterator.WasExpanded() == 0)
      pause = SendSequence(erroneous);
    else
      m_sender.SendKey(character, m_iterator.IsVirtualKey() != 0);
    if (pause && m_settings.InterChar > 0)
      WaitForSingleObject(entry.AbortEvent, static_cast<DWORD>(m_settings.InterChar));
    if (entry.Path.load() == kRemovedPath) break;
  }

  m_sender.ReleaseModifiers();
  if (entry.Path.load() == kRemovedPath) return;
  PlayFeedback(m_sendFeedback);
  if (erroneous)
    Log(LogWarning, u"KeyStroke, Error found in Data processing");
  else
    Log(LogMessage, u"KeyStroke, Data processing complete");
}
