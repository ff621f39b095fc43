// CSourceQueue: the capacity setting, the worker thread and the bounded list of packet
// copies of one data path.
#include "CSourceQueue.h"

#include <new>
#include <utility>

#include "CCriticalSectionScope.h"
#include "CQueuePlugIn.h"
#include "CXmlNode.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"

namespace {

using RegistryNames::kQueueKey;

// The registry's QueueSize, 0 when it is missing or no 4-byte number.
uint32_t ReadRegistryQueueSize() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kQueueKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof value;
  const LONG result =
      RegQueryValueExW(key, RegistryNames::kQueueSizeValue, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return 0;
  return value;
}

}  // namespace

CSourceQueue::CSourceQueue(CQueuePlugIn& owner, uint8_t path) : m_owner(owner), m_path(path) {
  InitializeCriticalSection(&m_lock);
}

CSourceQueue::~CSourceQueue() {
  Stop();
  DeleteCriticalSection(&m_lock);
}

void CSourceQueue::SetSize(CXmlNode* stepElement) {
  uint32_t capacity = kDefaultCapacity;
  if (stepElement != nullptr) {
    // A Queue element decides alone; the registry is not read then.
    CXmlNode child;
    if (stepElement->FindChild(&child, "QueueSize") != 0) {
      const int32_t value = child.GetValueInt();
      if (value >= 1) capacity = static_cast<uint32_t>(value);
    }
  } else {
    const uint32_t value = ReadRegistryQueueSize();
    if (value != 0) capacity = value;
  }
  m_capacity.store(capacity);
}

bool CSourceQueue::Start() {
  if (m_worker != nullptr) return true;
  m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (m_event == nullptr) return false;
  m_stop.store(false);
  m_worker = CreateThread(nullptr, 0, &CSourceQueue::WorkerThread, this, 0, nullptr);
  if (m_worker == nullptr) {
    m_stop.store(true);
    CloseHandle(m_event);
    m_event = nullptr;
    return false;
  }
  return true;
}

uint32_t CSourceQueue::Stop() {
  {
    // Under the lock: a Push that saw the queue running has appended and signalled
    // before the event goes, and every later Push sees the flag.
    CCriticalSectionScope hold(m_lock);
    m_stop.store(true);
  }
  if (m_worker != nullptr) {
    SetEvent(m_event);
    // Waits for a delivery the worker may have in flight, so that nothing of this path
    // is sent once the path is unregistered.
    WaitForSingleObject(m_worker, INFINITE);
    CloseHandle(m_worker);
    m_worker = nullptr;
  }
  if (m_event != nullptr) {
    CloseHandle(m_event);
    m_event = nullptr;
  }
  return DiscardWaiting() + m_discarded.exchange(0);
}

uint32_t CSourceQueue::DiscardWaiting() {
  std::deque<std::unique_ptr<CQueuedPacket>> waiting;
  {
    CCriticalSectionScope hold(m_lock);
    waiting.swap(m_packets);
  }
  // Freed outside the lock: the packets of a stopped path are not delivered.
  return static_cast<uint32_t>(waiting.size());
}

CSourceQueue::PushResult CSourceQueue::Push(std::unique_ptr<CQueuedPacket>& packet) {
  if (packet == nullptr) return PushResult::Stopped;
  {
    // The stop test and the capacity test are made under the lock, so a packet is never
    // appended to a stopped queue and the count never passes the capacity.
    CCriticalSectionScope hold(m_lock);
    if (m_stop.load()) return PushResult::Stopped;
    if (m_packets.size() >= m_capacity.load()) return PushResult::Full;
    try {
      m_packets.push_back(std::move(packet));
    } catch (const std::bad_alloc&) {
      return PushResult::Stopped;  // no memory for the list: the packet is refused
    }
    SetEvent(m_event);  // under the lock, so that Stop cannot close it meanwhile
  }
  return PushResult::Accepted;
}

void CSourceQueue::WaitForSenders() {
  while (InterlockedCompareExchange(&m_senders, 0, 0) != 0) Sleep(1);
}

DWORD CSourceQueue::WorkerThread(LPVOID parameter) {
  auto* queue = static_cast<CSourceQueue*>(parameter);
  while (!queue->m_stop.load()) queue->SendNext();
  return 0;
}

void CSourceQueue::SendNext() {
  std::unique_ptr<CQueuedPacket> next;
  {
    CCriticalSectionScope hold(m_lock);
    if (!m_packets.empty()) {
      next = std::move(m_packets.front());
      m_packets.pop_front();
    }
  }
  if (next == nullptr) {
    WaitForSingleObject(m_event, INFINITE);
    return;
  }
  if (m_stop.load()) {
    m_discarded.fetch_add(1);  // stopping: the packet is discarded with the others
    return;
  }
  DataPacket packet = next->Header();
  packet.DataPath = m_path;
  // DataPathIndex stays the queue's own step, so routing goes on with the next step.
  // The length is recorded first: the output reads it while this packet is delivered.
  m_lastLength.store(packet.DataLength);
  m_owner.SendData(&packet);  // the rest of the path's result is not the sender's any more
}
