// CSourceQueue: the bounded packet queue of one data path and the worker thread that
// sends its packets on, oldest first, through the queue plug-in's host. The sender of
// a packet returns as soon as its copy is queued; the rest of the path runs on the
// worker.
//
//   CSourceQueue queue(plugIn, path);
//   queue.SetSize(stepElement);   // capacity from the Queue element or the registry
//   queue.Start();                // the worker runs
//   queue.Push(copy);             // Accepted, Full (try again later) or Stopped
//   queue.Stop();                 // the worker is joined; waiting packets are discarded (counted)
//   queue.WaitForSenders();       // every ProcessData that found the queue has left
//
// Threads: SetSize, Start, Stop and WaitForSenders run on the engine's main thread,
// Push on the senders' threads. The packets are guarded by the queue's lock; the stop
// flag, the capacity and the last length are atomic. A sender that has found the
// queue is counted (CSenderScope) so that the queue is freed only after it has left.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "CQueuedPacket.h"
#include "Kernel/PlatformKernel.h"

class CXmlNode;
class CQueuePlugIn;

class CSourceQueue {
public:
  static constexpr uint32_t kDefaultCapacity = 200;

  enum class PushResult { Accepted, Full, Stopped };

  CSourceQueue(CQueuePlugIn& owner, uint8_t path);
  ~CSourceQueue();
  CSourceQueue(const CSourceQueue&) = delete;
  CSourceQueue& operator=(const CSourceQueue&) = delete;

  // Capacity from the step element's QueueSize (below 1: the default); without an
  // element from the registry value QueueSize (0 or missing: the default).
  void SetSize(CXmlNode* stepElement);
  // Creates the event and the worker; false when either cannot be made.
  bool Start();
  // Sets the stop flag, wakes and joins the worker and frees every packet still
  // waiting; answers how many were freed so. Never called on the worker itself.
  uint32_t Stop();

  // Appends the copy (taking it) when there is room and the queue runs.
  PushResult Push(std::unique_ptr<CQueuedPacket>& packet);
  bool IsStopped() const { return m_stop.load(); }

  uint8_t Path() const { return m_path; }
  uint32_t Capacity() const { return m_capacity.load(); }
  uint32_t LastLength() const { return m_lastLength.load(); }

  // Counting of the senders that found the queue and may still push into it.
  void EnterSender() { InterlockedIncrement(&m_senders); }
  void LeaveSender() { InterlockedDecrement(&m_senders); }
  // Waits until no sender is counted; after Stop they leave within one retry.
  void WaitForSenders();

private:
  static DWORD WorkerThread(LPVOID parameter);
  void SendNext();
  uint32_t DiscardWaiting();

  CQueuePlugIn& m_owner;
  const uint8_t m_path;
  std::atomic<bool> m_stop{true};  // set until the worker starts, and again by Stop
  std::atomic<uint32_t> m_capacity{kDefaultCapacity};
  std::atomic<uint32_t> m_lastLength{0};
  std::atomic<uint32_t> m_discarded{0};  // taken by the worker after the stop flag was set
  LONG volatile m_senders = 0;
  CRITICAL_SECTION m_lock;  // over m_packets
  std::deque<std::unique_ptr<CQueuedPacket>> m_packets;
  HANDLE m_event = nullptr;  // auto-reset: a packet was added, or stop
  HANDLE m_worker = nullptr;
};

// Counts a sender on a queue for the life of a block.
class CSenderScope {
public:
  explicit CSenderScope(CSourceQueue& queue) : m_queue(queue) {}  // entered by the caller, under the list lock
  ~CSenderScope() { m_queue.LeaveSender(); }                      // the sender's last touch of the queue
  CSenderScope(const CSenderScope&) = delete;
  CSenderScope& operator=(const CSenderScope&) = delete;

private:
  CSourceQueue& m_queue;
};
