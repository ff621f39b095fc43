// CBasicFormatPlugIn: the records of its steps in data paths, their locks and use
// counts, and the formatting and sending of each packet.
#include "CBasicFormatPlugIn.h"

#include <iterator>
#include <new>
#include <string>
#include <utility>

#include "BasicFormatText.h"
#include "CCriticalSectionScope.h"
#include "CXmlNode.h"
#include "ModuleDescriptor.h"
#include "Text/PlatformText.h"

BasicFormatPath::BasicFormatPath() { InitializeCriticalSection(&Lock); }

BasicFormatPath::~BasicFormatPath() { DeleteCriticalSection(&Lock); }

CBasicFormatPlugIn::CBasicFormatPlugIn() { InitializeCriticalSection(&m_listLock); }

CBasicFormatPlugIn::~CBasicFormatPlugIn() {
  Deinit();
  DeleteCriticalSection(&m_listLock);
}

uint32_t CBasicFormatPlugIn::Init(IPlugInHost* host) {
  m_host.store(host);
  return 0;
}

uint32_t CBasicFormatPlugIn::Deinit() {
  std::list<std::unique_ptr<BasicFormatPath>> records;
  {
    CCriticalSectionScope hold(m_listLock);
    records.swap(m_paths);
  }
  for (const auto& record : records) WaitUntilUnused(*record);
  records.clear();
  m_host.store(nullptr);
  return 0;
}

const WCHAR* CBasicFormatPlugIn::GetName() { return u"PrefixSufix Process Plug-In"; }

uint32_t CBasicFormatPlugIn::GetVersion() { return OrvaneModuleVersion; }

uint32_t CBasicFormatPlugIn::GetType() { return KindProcess; }

uint32_t CBasicFormatPlugIn::GetConfigDefinition(CXmlNode* element) {
  if (element == nullptr) return 1;
  element->RemoveAllChildren();
  CXmlNode child;
  const auto addString = [&](const char* name) {
    if (element->AddChild(&child, name, "") == 0) return;
    child.SetAttribute("type", "string", 1);
    child.SetAttribute("default", "", 1);
  };
  const auto addInteger = [&](const char* name, int32_t min, int32_t max, int32_t value) {
    if (element->AddChild(&child, name, "") == 0) return;
    child.SetAttribute("type", "integer", 1);
    child.SetAttributeInt("min", min, 1);
    child.SetAttributeInt("max", max, 1);
    child.SetAttributeInt("default", value, 1);
  };
  const auto addBool = [&](const char* name, int32_t value) {
    if (element->AddChild(&child, name, "") == 0) return;
    child.SetAttribute("type", "bool", 1);
    child.SetAttributeInt("default", value, 1);
  };
  addString("Prefix");
  addString("Suffix");
  addInteger("SendData", 0, 3, 1);
  addInteger("SendAsHex", 0, 2, 0);
  addBool("SendTab", 0);
  addBool("SendEnter", 1);
  return 0;
}

uint32_t CBasicFormatPlugIn::SetConfig(CXmlNode* element) {
  (void)element;
  return 0;
}

uint32_t CBasicFormatPlugIn::GetConfig(CXmlNode* element) {
  (void)element;
  return 0;
}

uint32_t CBasicFormatPlugIn::RegisterDataPath(uint8_t path, CXmlNode* stepElement) {
  try {
    // The settings are read before any lock is taken.
    auto fresh = std::make_unique<BasicFormatPath>();
    fresh->PathNumber = path;
    fresh->Settings.Read(stepElement);

    // Each registration is one more step of the path. A path cannot have more steps
    // than fit its 8-bit step index: beyond that the newest step's settings are
    // replaced, under its record's lock, between two packets.
    BasicFormatPath* newest = nullptr;
    {
      CCriticalSectionScope hold(m_listLock);
      size_t steps = 0;
      for (const auto& record : m_paths) {
        if (record->PathNumber != path) continue;
        ++steps;
        newest = record.get();
      }
      if (steps < MaxStepsPerPath) {
        m_paths.push_back(std::move(fresh));
        newest = nullptr;
      } else {
        InterlockedIncrement(&newest->UseCount);
      }
    }
    if (newest != nullptr) {
      {
        CCriticalSectionScope hold(newest->Lock);
        std::swap(newest->Settings, fresh->Settings);
      }
      Release(*newest);
    }
  } catch (const std::bad_alloc&) {
    // Out of memory: the path keeps what it had (nothing for a new path).
  }
  return 0;
}

uint32_t CBasicFormatPlugIn::UnregisterDataPath(uint8_t path) {
  // Every step of the path leaves the list at once (moved, nothing allocated).
  std::list<std::unique_ptr<BasicFormatPath>> removed;
  {
    CCriticalSectionScope hold(m_listLock);
    for (auto it = m_paths.begin(); it != m_paths.end();) {
      const auto next = std::next(it);
      if ((*it)->PathNumber == path) removed.splice(removed.end(), m_paths, it);
      it = next;
    }
  }
  // Outside the list lock: other paths keep formatting, and a packet of this path that
  // reaches this plug-in again further down the same path finds no record instead of
  // waiting for the lock.
  for (const auto& record : removed) WaitUntilUnused(*record);
  return 0;
}

uint32_t CBasicFormatPlugIn::ProcessData(DataPacket* packet) {
  if (packet == nullptr) return 0;
  BasicFormatPath* record = Acquire(*packet);
  if (record == nullptr) return 0;  // not a path of this step: dropped
  {
    CCriticalSectionScope hold(record->Lock);
    FormatAndSend(*record, *packet);
  }
  // The last touch of the record: once the count is 0 an unregistering thread frees it.
  Release(*record);
  return 0;
}

BasicFormatPath* CBasicFormatPlugIn::Acquire(const DataPacket& packet) {
  const uint8_t path = packet.DataPath;
  {
    CCriticalSectionScope hold(m_listLock);
    BasicFormatPath* only = nullptr;
    size_t steps = 0;
    for (const auto& record : m_paths) {
      if (record->PathNumber != path) continue;
      ++steps;
      only = record.get();
    }
    if (steps == 0) return nullptr;
    if (steps == 1) {
      InterlockedIncrement(&only->UseCount);
      return only;
    }
  }
  // The path holds this step more than once: the host's step table says which one the
  // packet is at. Asked without the list lock, which the host's own lock never waits on.
  const size_t index = OwnStepsAfter(path, packet.DataPathIndex);  // in registration order

  CCriticalSectionScope hold(m_listLock);
  BasicFormatPath* chosen = nullptr;
  size_t seen = 0;
  for (const auto& record : m_paths) {
    if (record->PathNumber != path) continue;
    chosen = record.get();  // a step the host cannot place gets the newest registration
    if (seen++ == index) break;
  }
  if (chosen != nullptr) InterlockedIncrement(&chosen->UseCount);
  return chosen;
}

size_t CBasicFormatPlugIn::OwnStepsAfter(uint8_t path, uint8_t step) const {
  IPlugInHost* host = m_host.load();
  if (host == nullptr) return npos;
  const int32_t own = host->GetStepRouter(path, step);
  if (own < 0) return npos;
  size_t later = 0;
  for (uint32_t s = static_cast<uint32_t>(step) + 1; s <= MaxStepsPerPath; ++s) {
    const int32_t router = host->GetStepRouter(path, s);
    if (router < 0) break;  // past the path's last step
    if (router == own) ++later;
  }
  return later;
}

void CBasicFormatPlugIn::Release(BasicFormatPath& record) { InterlockedDecrement(&record.UseCount); }

void CBasicFormatPlugIn::WaitUntilUnused(BasicFormatPath& record) {
  while (InterlockedCompareExchange(&record.UseCount, 0, 0) != 0) {
    // Taking the lock waits for a packet being formatted; the count may still be up
    // for a packet that has not reached the lock yet.
    EnterCriticalSection(&record.Lock);
    LeaveCriticalSection(&record.Lock);
    if (InterlockedCompareExchange(&record.UseCount, 0, 0) != 0) Sleep(1);
  }
}

void CBasicFormatPlugIn::FormatAndSend(BasicFormatPath& record, const DataPacket& packet) {
  const BasicFormatSettings& settings = record.Settings;
  PlayFeedback(settings.OnReceive.Get());
  Log(LogMessage, u"Prefix Suffix Received Data on Path : %d.", record.PathNumber);

  std::u16string text;
  try {
    if (!BuildBasicFormatText(settings, packet, text)) return;
  } catch (const std::bad_alloc&) {
    return;  // no memory for the text: the packet goes no further
  }

  // A new packet continues from this step with the received header's fields.
  DataPacket next;
  next.DataPath = packet.DataPath;
  next.DataPathIndex = packet.DataPathIndex;
  next.Source = packet.Source;
  next.Device = packet.Device;
  next.Codec = packet.Codec;
  next.ControlCode = packet.ControlCode;
  next.PacketEncoding = EncodingUtf16;
  next.DataLength = static_cast<uint32_t>(text.size());
  next.Data = text.data();
  if (IPlugInHost* host = m_host.load()) host->SendData(&next);  // later steps' errors stay there

  PlayFeedback(settings.OnSend.Get());
  Log(LogMessage, u"Prefix Suffix Sent Data on Path : %d.", record.PathNumber);
}

void CBasicFormatPlugIn::Log(uint32_t level, const WCHAR* format, uint8_t path) {
  IPlugInHost* host = m_host.load();
  if (host == nullptr) return;
  try {
    const std::u16string line = Platform::FormatW(format, static_cast<int>(path));
    host->Log(level, line.c_str());
  } catch (const std::bad_alloc&) {}
}

void CBasicFormatPlugIn::PlayFeedback(const FeedbackSettings* settings) {
  IPlugInHost* host = m_host.load();
  if (host != nullptr && settings != nullptr) host->PlayFeedback(settings);
}
