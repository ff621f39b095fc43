// CQueuePlugIn: the list of per-path queues, the control operations, and queueing a
// copy of each packet that arrives.
#include "CQueuePlugIn.h"

#include <new>
#include <string>
#include <utility>

#include "CCriticalSectionScope.h"
#include "CQueuedPacket.h"
#include "CXmlNode.h"
#include "ModuleDescriptor.h"
#include "Text/PlatformText.h"

namespace {
// How long a sender waits before it tries a full queue again.
constexpr DWORD kFullRetryMs = 5;
}  // namespace

CQueuePlugIn::CQueuePlugIn() { InitializeCriticalSection(&m_lock); }

CQueuePlugIn::~CQueuePlugIn() {
  Deinit();
  DeleteCriticalSection(&m_lock);
}

uint32_t CQueuePlugIn::Init(IPlugInHost* host) {
  m_host.store(host);
  return 0;
}

uint32_t CQueuePlugIn::Deinit() {
  // Paths are unregistered before the Router unloads; any left are stopped here, so
  // that no worker calls the host afterwards.
  std::vector<std::unique_ptr<CSourceQueue>> queues;
  {
    CCriticalSectionScope hold(m_lock);
    queues.swap(m_queues);
  }
  for (auto& queue : queues) Retire(std::move(queue));
  m_host.store(nullptr);
  return 0;
}

const WCHAR* CQueuePlugIn::GetName() { return u"Queue Plug-In"; }

uint32_t CQueuePlugIn::GetVersion() { return OrvaneModuleVersion; }

uint32_t CQueuePlugIn::GetType() { return KindProcess; }  // its descriptor says KindQueue

uint32_t CQueuePlugIn::GetConfigDefinition(CXmlNode* element) {
  if (element != nullptr) element->RemoveAllChildren();  // the queue has no template
  return 0;
}

uint32_t CQueuePlugIn::SetConfig(CXmlNode* element) {
  if (element == nullptr) {
    // The profile no longer names the plug-in; its old element goes with that profile.
    m_config.reset();
    return 1;
  }
  m_config = MakeXmlHandle(element);
  return 0;
}

uint32_t CQueuePlugIn::GetConfig(CXmlNode* element) {
  if (element != nullptr && m_config != nullptr) {
    CXmlNode child;
    const char* name = m_config->GetName();
    element->AddChild(&child, name != nullptr ? name : "PlugIn", "");
  }
  return 0;
}

uint32_t CQueuePlugIn::RegisterDataPath(uint8_t path, CXmlNode* stepElement) {
  {
    CCriticalSectionScope hold(m_lock);
    if (CSourceQueue* queue = FindQueue(path)) {
      queue->SetSize(stepElement);  // registered again: one queue, the new capacity
      return 0;
    }
  }
  std::unique_ptr<CSourceQueue> queue(new (std::nothrow) CSourceQueue(*this, path));
  if (queue == nullptr) return 1;
  queue->SetSize(stepElement);
  if (!queue->Start()) return 1;  // no worker: the path is refused rather than never served
  try {
    CCriticalSectionScope hold(m_lock);
    m_queues.push_back(std::move(queue));
  } catch (const std::bad_alloc&) {
    Retire(std::move(queue));
    return 1;
  }
  return 0;
}

uint32_t CQueuePlugIn::UnregisterDataPath(uint8_t path) {
  std::unique_ptr<CSourceQueue> removed;
  {
    CCriticalSectionScope hold(m_lock);
    for (auto it = m_queues.begin(); it != m_queues.end(); ++it) {
      if ((*it)->Path() == path) {
        removed = std::move(*it);
        m_queues.erase(it);
        break;
      }
    }
  }
  // Outside the list lock: a delivery the worker has in flight may ask for the last
  // length of any path while the worker is joined.
  if (removed != nullptr) Retire(std::move(removed));
  return 0;
}

uint32_t CQueuePlugIn::ProcessData(DataPacket* packet) {
  if (packet == nullptr) return 0;
  CSourceQueue* queue = nullptr;
  {
    CCriticalSectionScope hold(m_lock);
    queue = FindQueue(packet->DataPath);
    if (queue == nullptr) return 1;  // not a path of this queue: not delivered
    queue->EnterSender();            // counted while the list still holds the queue
  }
  CSenderScope sender(*queue);
  // The producer frees header and data when this call returns: the queue keeps a copy.
  std::unique_ptr<CQueuedPacket> copy = CQueuedPacket::Copy(*packet);
  if (copy == nullptr) return 1;
  for (;;) {
    switch (queue->Push(copy)) {
      case CSourceQueue::PushResult::Accepted: return 0;
      case CSourceQueue::PushResult::Stopped: return 1;
      case CSourceQueue::PushResult::Full:
        Sleep(kFullRetryMs);  // a full queue holds its sender until the worker makes room
        break;
    }
  }
}

uint32_t CQueuePlugIn::GetLastDataLength(uint8_t path) {
  CCriticalSectionScope hold(m_lock);
  const CSourceQueue* queue = FindQueue(path);
  return queue != nullptr ? queue->LastLength() : 0;
}

uint32_t CQueuePlugIn::SendData(DataPacket* packet) {
  IPlugInHost* host = m_host.load();
  return host != nullptr ? host->SendData(packet) : 1;
}

CSourceQueue* CQueuePlugIn::FindQueue(uint8_t path) const {
  for (const auto& queue : m_queues) {
    if (queue->Path() == path) return queue.get();
  }
  return nullptr;
}

void CQueuePlugIn::Retire(std::unique_ptr<CSourceQueue> queue) {
  const uint32_t dropped = queue->Stop();
  queue->WaitForSenders();  // a sender waiting for room sees the stop within one retry
  IPlugInHost* host = m_host.load();
  if (dropped == 0 || host == nullptr) return;
  const std::u16string line =
      Platform::FormatW(u"Queue Plug-In: %u packets waiting on data path %u dropped, the path stopped", dropped,
                        static_cast<uint32_t>(queue->Path()));
  host->Log(LogWarning, line.c_str());
}
