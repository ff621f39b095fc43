// One change-notification handle: an inotify watch on a folder, a thread that reads it
// and turns its events into records (CChangeTranslator), the records that wait for the
// caller (CChangeRecordQueue), and an unnamed manual-reset kernel event that the waits
// use (IKernelWaitable). The event is set whenever a change arrives and reset by Rearm
// once no record waits. Close stops and joins the thread and closes the event.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Base/BaseHooks.h"
#include "FileNotify/ChangeRecordQueue.h"
#include "FileNotify/ChangeTranslator.h"
#include "Kernel/KernelHooks.h"

namespace Platform {

class CChangeNotification final : public HandleObject, public IKernelWaitable {
public:
  // Watches the host folder; null with the last error set when that cannot be done.
  static std::shared_ptr<CChangeNotification> Create(const std::string& hostFolder, DWORD filter);

  CChangeNotification(DWORD filter, int inotifyFd, int stopFd, HANDLE event);
  ~CChangeNotification() override;

  BOOL Close() override;
  HANDLE KernelWaitHandle() const override { return m_event; }

  // FindNextChangeNotification.
  BOOL Rearm();
  // CeGetFileNotificationInfo (see PlatformFileNotify.h).
  BOOL TakeRecord(LPVOID buffer, DWORD bufferLength, LPDWORD bytesReturned, LPDWORD bytesAvailable);

private:
  void Run();
  void ReadEvents(std::vector<ChangeRecord>* records, bool* signal);
  void Deliver(std::vector<ChangeRecord>* records);

  const bool m_keepRecords;
  const int m_inotifyFd;
  const int m_stopFd;
  const HANDLE m_event;
  CChangeTranslator m_translator;  // the watcher thread's alone
  std::mutex m_lock;               // guards m_queue and the event's state
  CChangeRecordQueue m_queue;
  std::thread m_thread;
  std::atomic<bool> m_closed{false};
};

}  // namespace Platform
