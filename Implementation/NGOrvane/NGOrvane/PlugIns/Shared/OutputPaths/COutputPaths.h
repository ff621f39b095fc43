// COutputPaths: the data paths an output plug-in serves, and the one-at-a-time
// delivery of their packets. An output holds one and forwards its path operations:
//
//   Init:                if (!m_paths.Open()) return 1;
//   RegisterDataPath:    return m_paths.Register(path);
//   UnregisterDataPath:  return m_paths.Unregister(path);
//   ProcessData:         if (m_paths.Deliver(packet->DataPath, [&](const COutputPaths::CPath& p) { ... }) !=
//                            COutputPaths::Delivery::Complete) Log(LogWarning, ...);
//   SetConfig:           COutputPaths::CSendTurn turn(m_paths);  // no delivery runs meanwhile
//
// One packet is delivered at a time (the send mutex), so two data paths never
// interleave. Each registered path has a manual-reset abort event: Unregister sets it,
// which ends a delivery waiting for its turn and cuts a running one short at its next
// pause; unregistering the last path waits for every delivery in flight before the
// path entries go. Deliver says whether the packet went out whole, was cut short or
// was not sent at all, so that the plug-in never loses one without a word. At most
// MaxPaths paths are registered at once.
//
// Control operations run on the engine's main thread, Deliver on the producer's.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Kernel/PlatformKernel.h"

class COutputPaths {
public:
  static constexpr uint8_t MaxPaths = 254;

  // A registered path as its delivery sees it.
  class CPath {
  public:
    // True once the path is being removed: the delivery stops at the next chance.
    bool IsRemoved() const { return m_path.load() == RemovedPath; }
    // Waits ms milliseconds, less when the path is being removed.
    void Pause(DWORD ms) const { WaitForSingleObject(m_abortEvent, ms); }

  private:
    friend class COutputPaths;
    std::atomic<uint8_t> m_path{0};  // RemovedPath once the path is being removed
    HANDLE m_abortEvent = nullptr;   // manual reset; set to abort the path's delivery
  };

  // The send mutex for the life of a block: settings changed under it never change
  // under a running delivery.
  class CSendTurn {
  public:
    explicit CSendTurn(const COutputPaths& paths);
    ~CSendTurn();
    CSendTurn(const CSendTurn&) = delete;
    CSendTurn& operator=(const CSendTurn&) = delete;

  private:
    HANDLE m_mutex;
    bool m_owned = false;
  };

  COutputPaths();
  ~COutputPaths();
  COutputPaths(const COutputPaths&) = delete;
  COutputPaths& operator=(const COutputPaths&) = delete;

  // Forgets every path and creates the send mutex if there is none; false without it.
  bool Open();
  // Forgets every path and closes the send mutex.
  void Close();
  // 1 (refused) with MaxPaths paths registered or without an abort event.
  uint32_t Register(uint8_t path);
  // 1 when the path is not registered.
  uint32_t Unregister(uint8_t path);

  // What became of a packet handed to Deliver.
  enum class Delivery {
    Complete,  // sent whole
    Cut,       // the path was removed while the packet was being sent
    Dropped,   // not sent: the path is not registered, or was removed before its turn
  };

  // Calls send(CPath&) with the send mutex held, unless the path is not registered or
  // is removed before its turn comes.
  template <typename Send> Delivery Deliver(uint8_t path, Send&& send) {
    const CPath* entry = Enter(path);
    if (entry == nullptr) return Delivery::Dropped;
    Delivery result = Delivery::Dropped;
    if (WaitTurn(*entry)) {
      send(*entry);
      result = entry->IsRemoved() ? Delivery::Cut : Delivery::Complete;
      ReleaseMutex(m_sendMutex);
    }
    InterlockedDecrement(&m_waitingDeliveries);
    return result;
  }

private:
  static constexpr uint8_t RemovedPath = 255;

  // The live entry of the path, counted as a waiting delivery; nullptr for none.
  const CPath* Enter(uint8_t path);
  // Waits for the send mutex or the path's abort; true with the mutex held.
  bool WaitTurn(const CPath& entry);
  void FreePaths();  // with the path lock held

  CRITICAL_SECTION m_pathLock{};
  std::vector<std::unique_ptr<CPath>> m_paths;  // guarded by m_pathLock
  uint8_t m_pathCount = 0;                      // guarded by m_pathLock
  HANDLE m_sendMutex = nullptr;
  LONG volatile m_waitingDeliveries = 0;
};
