// Cross-process share modes through open-file-description locks (see ShareModes.h).
#include "Files/ShareModes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "Files/DevicePathResolver.h"

namespace Platform {
namespace {

// Each share right is one byte offset, so a handle's state is the set of slots its open file
// description has read-locked. Opening goes in two steps, ShareConflicts and then TakeShareLocks,
// and CDeviceFileLock must be held across both or two processes could each see no conflict. The
// base leaves room below the largest off_t for the small slot numbers added to it.
constexpr off_t kSlotBase = 0x7FFFFFFFFFFF0000;
enum Slot : off_t { kOpenRead = 0, kOpenWrite = 1, kDenyRead = 2, kDenyWrite = 3, kDenyDelete = 4 };

// Open-file-description lock commands need l_pid to be 0; otherwise fcntl fails with EINVAL.
struct flock SlotLock(Slot slot, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kSlotBase + slot;
  lock.l_len = 1;
  lock.l_pid = 0;
  return lock;
}

// True when another open file description holds a lock on the slot.
bool SlotHeld(int fd, Slot slot) {
  // Probing with a write lock finds the read locks of others; a read lock would conflict with none
  // of them. The description's own locks never count.
  struct flock lock = SlotLock(slot, F_WRLCK);
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

bool TakeSlot(int fd, Slot slot) {
  // A read lock lets many handles hold one slot together, so only ShareConflicts decides who may
  // coexist.
  struct flock lock = SlotLock(slot, F_RDLCK);
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

CDeviceFileLock::CDeviceFileLock() {
  const std::string folder = DeviceStateFolder();
  if (folder.empty()) return;
  const std::string path = folder + "/files.lock";
  m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (m_fd < 0) return;
  while (flock(m_fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(m_fd);
      m_fd = -1;
      return;
    }
  }
}

CDeviceFileLock::~CDeviceFileLock() {
  if (m_fd >= 0) close(m_fd);  // closing releases the flock
}

bool ShareConflicts(int fd, const ShareRequest& request) {
  if (request.read && SlotHeld(fd, kDenyRead)) return true;
  if (request.write && SlotHeld(fd, kDenyWrite)) return true;
  if (!request.shareRead && SlotHeld(fd, kOpenRead)) return true;
  if (!request.shareWrite && SlotHeld(fd, kOpenWrite)) return true;
  return false;
}

bool TakeShareLocks(int fd, const ShareRequest& request) {
  bool ok = true;
  // TakeSlot stands before ok so the remaining slots are still tried after a failure. Slots
  // already taken stay held until the description closes.
  if (request.read) ok = TakeSlot(fd, kOpenRead) && ok;
  if (request.write) ok = TakeSlot(fd, kOpenWrite) && ok;
  if (!request.shareRead) ok = TakeSlot(fd, kDenyRead) && ok;
  if (!request.shareWrite) ok = TakeSlot(fd, kDenyWrite) && ok;
  if (!request.shareDelete) ok = TakeSlot(fd, kDenyDelete) && ok;
  return ok;
}

bool DeleteDenied(int fd) { return SlotHeld(fd, kDenyDelete); }

bool ReplaceDenied(const std::string& hostPath) {
  const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  ShareRequest request;
  request.write = true;
  const bool denied = ShareConflicts(fd, request);
  close(fd);
  return denied;
}

}  // namespace Platform
