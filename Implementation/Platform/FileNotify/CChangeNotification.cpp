// A change-notification handle: the inotify watch, its reader thread and the event.
#include "FileNotify/CChangeNotification.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "FileNotify/PlatformFileNotify.h"
#include "Kernel/PlatformKernel.h"

namespace Platform {
namespace {

// Writes are watched only to tell a new write from the writer of a file renamed into
// place letting it go (see CChangeTranslator).
constexpr uint32_t kWatchMask = IN_CREATE | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// How long the first half of a rename waits for its second before it counts as a move out.
constexpr int kRenamePairingMs = 10;

// Maps the errors of the three setup calls in Create to the platform's codes; whatever is not
// listed counts as a lack of memory.
DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
    case ENOSPC:  // the host's limit of inotify watches
      return ERROR_TOO_MANY_OPEN_FILES;
    default: return ERROR_NOT_ENOUGH_MEMORY;
  }
}

}  // namespace

// Acquires the inotify descriptor, the watch, the stop descriptor and the event in turn, and each
// failure releases what came before it. The thread starts last, when everything it uses exists.
std::shared_ptr<CChangeNotification> CChangeNotification::Create(const std::string& hostFolder, DWORD filter) {
  const int inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd < 0) {
    // errno is translated before any close, which could change it.
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  // IN_ONLYDIR in the mask makes a path that is not a folder fail with ENOTDIR, reported as
  // ERROR_PATH_NOT_FOUND.
  if (inotify_add_watch(inotifyFd, hostFolder.c_str(), kWatchMask) < 0) {
    SetLastError(ErrorFromErrno(errno));
    close(inotifyFd);
    return nullptr;
  }
  const int stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd < 0) {
    SetLastError(ErrorFromErrno(errno));
    close(inotifyFd);
    return nullptr;
  }
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) {
    close(inotifyFd);
    close(stopFd);
    return nullptr;
  }
  // From here the object owns both descriptors and the event, so cleanup goes through Close.
  auto notification = std::make_shared<CChangeNotification>(filter, inotifyFd, stopFd, event);
  try {
    // The thread gets a plain pointer and does not keep the object alive; Close must join it
    // before the members go.
    notification->m_thread = std::thread(&CChangeNotification::Run, notification.get());
  } catch (const std::system_error&) {
    // No thread is joinable here, so Close only releases the handles. The error is set afterwards
    // so that the cleanup cannot overwrite it.
    notification->Close();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return notification;
}

CChangeNotification::CChangeNotification(DWORD filter, int inotifyFd, int stopFd, HANDLE event)
    : m_keepRecords((filter & FILE_NOTIFY_CHANGE_CEGETINFO) != 0),
      m_inotifyFd(inotifyFd),
      m_stopFd(stopFd),
      m_event(event),
      m_translator(filter) {}

CChangeNotification::~CChangeNotification() { Close(); }

// May be called explicitly and again by the destructor: only the first call gets past the
// exchange, so nothing is closed twice.
BOOL CChangeNotification::Close() {
  if (m_closed.exchange(true)) return TRUE;
  const uint64_t one = 1;
  // Run may be waiting in poll without a timeout, and this write wakes it through the stop
  // descriptor.
  while (write(m_stopFd, &one, sizeof one) < 0 && errno == EINTR) {}
  // The join comes before the closes, as Run still uses both descriptors and the event until it
  // returns. m_lock is not held here, so a delivery in progress can finish.
  if (m_thread.joinable()) m_thread.join();
  close(m_inotifyFd);
  close(m_stopFd);
  CloseHandle(m_event);
  return TRUE;
}

void CChangeNotification::Run() {
  pollfd fds[2] = {{m_inotifyFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
  for (;;) {
    // The wait is endless unless half a rename is held; then 10 ms without an event make poll
    // return 0, and the held name is reported as a move out.
    const int ready = poll(fds, 2, m_translator.HoldsMove() ? kRenamePairingMs : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Stop is looked at before the events, so changes still unread at closing are dropped.
    if (fds[1].revents != 0) return;
    std::vector<ChangeRecord> records;
    bool signal = false;
    if (ready == 0) {
      m_translator.FlushHeldMove(&records);
    } else if ((fds[0].revents & POLLIN) != 0) {
      ReadEvents(&records, &signal);
    } else if (fds[0].revents != 0) {
      return;
    }
    if (!records.empty() || signal) {
      // Queueing and setting the event form one step against Rearm. Otherwise Rearm could find the
      // queue empty, a record could arrive and set the event, and the reset would then lose that
      // wake-up.
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_keepRecords) {
        for (ChangeRecord& record : records) m_queue.Push(std::move(record));
      }
      SetEvent(m_event);
    }
  }
}

// Reads one batch; events beyond the buffer stay in the descriptor, and the next poll returns at
// once for them.
void CChangeNotification::ReadEvents(std::vector<ChangeRecord>* records, bool* signal) {
  alignas(inotify_event) char buffer[16 * 1024];
  const ssize_t length = read(m_inotifyFd, buffer, sizeof buffer);
  if (length <= 0) return;  // EAGAIN or EINTR: poll again
  const size_t total = static_cast<size_t>(length);
  size_t offset = 0;
  while (offset + sizeof(inotify_event) <= total) {
    inotify_event header;
    std::memcpy(&header, buffer + offset, sizeof header);
    const size_t nameOffset = offset + sizeof(inotify_event);
    if (nameOffset + header.len > total) break;
    const char* name = buffer + nameOffset;
    // The kernel pads names with zeros: "a.txt" may come with len 16, and strnlen cuts it back to
    // 5 characters while the offset still moves by the full len.
    const std::string_view fileName(name, strnlen(name, header.len));
    // A lost queue or a folder that went away wakes the waiter without a record.
    if ((header.mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) *signal = true;
    m_translator.Add(header.mask, header.cookie, fileName, records);
    offset = nameOffset + header.len;
  }
}

// While records wait the event stays set, so the caller's next wait returns at once.
BOOL CChangeNotification::Rearm() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_keepRecords || m_queue.Empty()) ResetEvent(m_event);
  return TRUE;
}

// Hands out the oldest record, one per call. The event is left alone; resetting it is Rearm's
// task.
BOOL CChangeNotification::TakeRecord(LPVOID buffer, DWORD bufferLength, LPDWORD bytesReturned, LPDWORD bytesAvailable) {
  if (!m_keepRecords) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  if (bytesReturned) *bytesReturned = 0;
  // A null buffer asks only for the waiting bytes. An empty queue succeeds too, with 0 bytes
  // returned.
  if (m_queue.Empty() || buffer == nullptr) {
    if (bytesAvailable) *bytesAvailable = m_queue.Bytes();
    return TRUE;
  }
  const ChangeRecord& record = m_queue.Front();
  const DWORD needed = CChangeRecordQueue::RecordBytes(record);
  // The record stays queued, so the caller can retry with a larger buffer.
  if (bufferLength < needed) {
    if (bytesAvailable) *bytesAvailable = m_queue.Bytes();
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const DWORD nameBytes = static_cast<DWORD>(record.name.size() * sizeof(WCHAR));
  const DWORD header[3] = {0, record.action, nameBytes};
  auto* out = static_cast<BYTE*>(buffer);
  std::memcpy(out, header, sizeof header);
  std::memcpy(out + sizeof header, record.name.data(), nameBytes);
  // The terminator is a courtesy outside the name length. Five characters end at byte 22 of a
  // 24-byte record, so it fits; four end at 20 with no padding, so it needs a larger buffer.
  if (bufferLength >= sizeof header + nameBytes + sizeof(WCHAR)) {
    std::memset(out + sizeof header + nameBytes, 0, sizeof(WCHAR));
  }
  // Pop ends the life of record, so its sizes were taken beforehand.
  m_queue.Pop();
  if (bytesReturned) *bytesReturned = needed;
  if (bytesAvailable) *bytesAvailable = m_queue.Bytes();
  return TRUE;
}

}  // namespace Platform
