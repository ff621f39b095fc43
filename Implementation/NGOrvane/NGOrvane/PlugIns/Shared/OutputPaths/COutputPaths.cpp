// The data paths of an output plug-in: registering and removing them, and the turns of
// their deliveries.
#include "COutputPaths.h"

#include "CCriticalSectionScope.h"

// Runs an output's deliveries one at a time through a mutex and lets the removal of a path end
// them through the path's event. A delivery is counted in under the path lock, waits for the mutex
// or the event, sends, and is counted out. Deliveries hold plain pointers to path entries, so
// removing a path only marks its entry; the entries are freed once the last path is gone and the
// count is zero, or by Open, Close and the destructor. The path lock is not held while waiting for
// a turn.
COutputPaths::CSendTurn::CSendTurn(const COutputPaths& paths) : m_mutex(paths.m_sendMutex) {
  if (m_mutex == nullptr) return;
  const DWORD wait = WaitForSingleObject(m_mutex, INFINITE);
  // An abandoned mutex still passes to the waiter, so it has to be released like any other.
  m_owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

COutputPaths::CSendTurn::~CSendTurn() {
  if (m_owned) ReleaseMutex(m_mutex);
}

COutputPaths::COutputPaths() { InitializeCriticalSection(&m_pathLock); }

COutputPaths::~COutputPaths() {
  {
    CCriticalSectionScope hold(m_pathLock);
    FreePaths();
  }
  if (m_sendMutex != nullptr) CloseHandle(m_sendMutex);
  DeleteCriticalSection(&m_pathLock);
}

bool COutputPaths::Open() {
  {
    CCriticalSectionScope hold(m_pathLock);
    FreePaths();
  }
  // An existing mutex is kept when Open is called again.
  if (m_sendMutex == nullptr) m_sendMutex = CreateMutexW(nullptr, FALSE, nullptr);
  return m_sendMutex != nullptr;
}

void COutputPaths::Close() {
  {
    CCriticalSectionScope hold(m_pathLock);
    FreePaths();
  }
  if (m_sendMutex != nullptr) CloseHandle(m_sendMutex);
  m_sendMutex = nullptr;
}

uint32_t COutputPaths::Register(uint8_t path) {
  CCriticalSectionScope hold(m_pathLock);
  // Counts live paths only; m_paths may be longer, since it also holds removed entries.
  if (m_pathCount >= MaxPaths) return 1;
  auto entry = std::make_unique<CPath>();
  entry->m_path.store(path);
  // Manual reset keeps the event set, so it reaches every waiter on this path and every later
  // Pause.
  entry->m_abortEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (entry->m_abortEvent == nullptr) return 1;
  m_paths.push_back(std::move(entry));
  ++m_pathCount;
  return 0;
}

uint32_t COutputPaths::Unregister(uint8_t path) {
  HANDLE abortEvent = nullptr;
  bool last = false;
  {
    CCriticalSectionScope hold(m_pathLock);
    if (m_pathCount == 0) return 1;
    for (const auto& entry : m_paths) {
      if (path == RemovedPath || entry->m_path.load() != path) continue;
      // Marked before the event is set, so a delivery woken from Pause already finds IsRemoved
      // true.
      entry->m_path.store(RemovedPath);
      abortEvent = entry->m_abortEvent;
      break;
    }
    // A path that is not registered changes nothing: the count stays that of the
    // paths still served.
    if (abortEvent == nullptr) return 1;
    --m_pathCount;
    last = m_pathCount == 0;
    // Still under the path lock, so FreePaths cannot close the handle first.
    EventModify(abortEvent, EVENT_SET);
  }
  if (!last) return 0;

  // No entry is live, so no new delivery can start; wait for those in flight.
  while (InterlockedCompareExchange(&m_waitingDeliveries, 0, 0) > 0) {
    { CSendTurn turn(*this); }
    // A delivery may be counted but not yet waiting for the mutex, or have released it but not yet
    // counted itself out; the sleep gives it time to move on.
    if (InterlockedCompareExchange(&m_waitingDeliveries, 0, 0) > 0) Sleep(1);
  }
  CCriticalSectionScope hold(m_pathLock);
  // The lock was free during the wait, so a path may have been registered meanwhile; its entry
  // must stay.
  if (m_pathCount == 0) FreePaths();
  return 0;
}

void COutputPaths::FreePaths() {
  // CPath does not close its event itself, so this comes before the entries are destroyed.
  for (const auto& entry : m_paths) {
    if (entry->m_abortEvent != nullptr) CloseHandle(entry->m_abortEvent);
  }
  m_paths.clear();
  m_pathCount = 0;
}

const COutputPaths::CPath* COutputPaths::Enter(uint8_t path) {
  CCriticalSectionScope hold(m_pathLock);
  for (const auto& candidate : m_paths) {
    const uint8_t registered = candidate->m_path.load();
    if (registered == RemovedPath || registered != path) continue;
    // Counted under the lock that found the entry, so Unregister cannot see zero while a delivery
    // holds the pointer.
    InterlockedIncrement(&m_waitingDeliveries);
    return candidate.get();
  }
  return nullptr;
}

bool COutputPaths::WaitTurn(const CPath& entry) {
  const HANDLE handles[2] = {m_sendMutex, entry.m_abortEvent};
  const DWORD wait = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  // If both handles are signalled, the lower index wins: the mutex is taken although the path is
  // being removed, and Deliver then reports Cut. The event alone gives WAIT_OBJECT_0 + 1, hence
  // false without the mutex.
  return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED_0;
}
