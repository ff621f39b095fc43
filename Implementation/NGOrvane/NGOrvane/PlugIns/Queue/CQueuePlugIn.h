// CQueuePlugIn: the built-in queue step QUEUE ("Queue Plug-In"). It decouples an input
// from the rest of its data path: each registered path gets a bounded queue with a
// worker thread of its own (CSourceQueue). ProcessData copies the packet into the
// path's queue and returns, holding the sender only while the queue is full; the
// worker sends the copies on in arrival order. GetLastDataLength answers the length
// of the packet a path's queue sent on last, for the output's macro.
//
// Threads: the control operations run on the engine's main thread, ProcessData on
// the inputs' threads, SendData on the workers. The list of queues is guarded by the
// plug-in's lock. UnregisterDataPath takes the queue out of the list, stops and joins
// its worker (a delivery in flight ends first), discards the packets still waiting
// (one warning says how many), and frees the queue once every sender that found it
// has left.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "CSourceQueue.h"
#include "IPlugIn.h"
#include "IPlugInHost.h"
#include "Kernel/PlatformKernel.h"
#include "XmlHandle.h"

class CQueuePlugIn final : public IPlugIn {
public:
  CQueuePlugIn();
  ~CQueuePlugIn() override;
  CQueuePlugIn(const CQueuePlugIn&) = delete;
  CQueuePlugIn& operator=(const CQueuePlugIn&) = delete;

  uint32_t Init(IPlugInHost* host) override;
  uint32_t Deinit() override;
  const WCHAR* GetName() override;
  uint32_t GetVersion() override;
  uint32_t GetType() override;
  uint32_t GetConfigDefinition(CXmlNode* element) override;
  uint32_t SetConfig(CXmlNode* element) override;
  uint32_t GetConfig(CXmlNode* element) override;
  uint32_t RegisterDataPath(uint8_t path, CXmlNode* stepElement) override;
  uint32_t UnregisterDataPath(uint8_t path) override;
  // 0 when the copy is queued; 1 when it is not (no queue for the path, the queue
  // stopped while the sender waited for room, no memory), so no packet is lost
  // silently.
  uint32_t ProcessData(DataPacket* packet) override;
  uint32_t GetLastDataLength(uint8_t path) override;

  // The host's SendData, for the workers; 1 without a host.
  uint32_t SendData(DataPacket* packet);

private:
  // The queue of the path; the caller holds the list lock.
  CSourceQueue* FindQueue(uint8_t path) const;
  // Stops a queue that has left the list and frees it once its senders are gone.
  void Retire(std::unique_ptr<CSourceQueue> queue);

  std::atomic<IPlugInHost*> m_host{nullptr};
  CXmlHandle m_config;      // the element of the last SetConfig (main thread only)
  CRITICAL_SECTION m_lock;  // over m_queues
  std::vector<std::unique_ptr<CSourceQueue>> m_queues;
};
