// The clipboard output plug-in: settings, data paths and the delivery of one packet
// as pasted pieces and typed keys.
#include "CClipboardPlugIn.h"

#include <new>

#include "CCriticalSectionScope.h"
#include "CXmlNode.h"
#include "FeedbackSettingsIo.h"
#include "IPlugInHost.h"
#include "ModuleDescriptor.h"

namespace {

// The send mutex for the life of a block: SetConfig waits for a running delivery, so
// the settings never change under it.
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

} // namespace

CClipboardPlugIn::CClipboardPlugIn()
    : m_typer(m_keySettings, m_controlKeys), m_pasteKeys(m_keySettings, m_builtInKeys) {
  InitializeCriticalSection(&m_pathLock);
  m_keySettings.InterChar = static_cast<int32_t>(m_settings.InterCharDelay);
}

CClipboardPlugIn::~CClipboardPlugIn() {
  {
    CCriticalSectionScope hold(m_pathLock);
    FreePaths();
  }
  if (m_sendMutex != nullptr) CloseHandle(m_sendMutex);
  ClearFeedback();
  DeleteCriticalSection(&m_pathLock);
}

uint32_t CClipboardPlugIn::GetVersion() { return OrvaneModuleVersion; }
uint32_t CClipboardPlugIn::GetType() { return KindOutput; }

uint32_t CClipboardPlugIn::Init(IPlugInHost* host) {
  m_host = host;
  {
    CCriticalSectionScope hold(m_pathLock);
    FreePaths();
  }
  if (m_sendMutex == nullptr) m_sendMutex = CreateMutexW(nullptr, FALSE, nullptr);
  if (m_sendMutex == nullptr) return 1;
  m_iterator.SetHost(host);
  // Without the window every paste fails and is logged; typed keys still work.
  m_paster.Create();
  return 0;
}

uint32_t CClipboardPlugIn::Deinit() {
  {
    CCriticalSectionScope hold(m_pathLock);
    FreePaths();
  }
  if (m_sendMutex != nullptr) CloseHandle(m_sendMutex);
  m_sendMutex = nullptr;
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
  CSendTurn turn(m_sendMutex);
  if (element != nullptr) {
    m_settings = ClipboardSettings();
    ClearFeedback();
    ReadClipboardSettings(element, m_settings, [this](const WCHAR* text) { Log(LogError, text); });

    m_controlKeys.Reset();
    for (uint32_t c = 0; c < ClipboardControlKeys; ++c) m_controlKeys.Change(static_cast<int32_t>(c), m_settings.ControlKeys[c]);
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

uint32_t CClipboardPlugIn::UnregisterDataPath(uint8_t path) {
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
    // A path that is not registered changes nothing.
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

void CClipboardPlugIn::FreePaths() {
  for (const auto& entry : m_paths) {
    if (entry->AbortEvent != nullptr) CloseHandle(entry->AbortEvent);
  }
  m_paths.clear();
  m_pathCount = 0;
}

uint32_t CClipboardPlugIn::ProcessData(DataPacket* packet) {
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
    try {
      Send(*entry, *packet);
    } catch (const std::bad_alloc&) {
      // The collected text did not fit in memory: nothing more of the packet goes out.
      Log(LogError, u"Clipboard: Error in dispatching data.");
    }
    ReleaseMutex(m_sendMutex);
  }
  InterlockedDecrement(&m_waitingDeliveries);
  return 0;
}

void CClipboardPlugIn::Log(uint32_t level, const WCHAR* text) {
  if (m_host != nullptr) m_host->Log(level, text);
}

void CClipboardPlugIn::PlayFeedback(const FeedbackSettings* settings) {
  if (m_host != nullptr && settings != nullptr) m_host->PlayFeedback(settings);
}

void CClipboardPlugIn::Pause(const PathEntry& entry, uint32_t ms) const {
  if (ms != 0) WaitForSingleObject(entry.AbortEvent, ms);
}

void CClipboardPlugIn::PasteText(PathEntry& entry, std::u16string& text, bool& erroneous) {
  if (m_paster.Paste(text, m_settings.RemoteClipboardWindowClass, m_pasteKeys)) {
    Pause(entry, m_settings.PostPasteDelay);
  } else {
    Log(LogError, u"Clipboard: Error in dispatching data.");
    // The piece is lost: the delivery must not report success.
    erroneous = true;
  }
  text.clear();
}

void CClipboardPlugIn::Send(PathEntry& entry, const DataPacket& packet) {
  if (entry.Path.load() == kRemovedPath) return;
  PlayFeedback(m_receiveFeedback);
  Log(LogMessage, u"CLIPBOARD: Data Received");

  const bool sequences = m_settings.Escape != 0 || (packet.ControlCode & ControlEscapes) != 0;
  bool erroneous = false;
  std::u16string text;
  m_iterator.Begin(&packet);
  while (entry.Path.load() != kRemovedPath) {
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

  if (entry.Path.load() == kRemovedPath) return;
  PlayFeedback(m_sendFeedback);
  if (erroneous)
    Log(LogWarning, u"CLIPBOARD: Error found in Data processing");
  else
    Log(LogMessage, u"CLIPBOARD: Data processing complete");
}
