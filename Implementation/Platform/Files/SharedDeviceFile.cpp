// Maps the device's shared table files, one creation and locking rule for all of them.
#include "Files/FilesHooks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "Base/PlatformTypes.h"
#include "Files/PlatformFiles.h"

namespace Platform {

// Maps a fixed-size block and hands it to a callback before anyone uses it, with the file lock
// held when a file backs it. MapSharedTable builds on this with a callback that sets up the header
// and table once, or checks the version of a table already set up. Afterwards processes no longer
// use the file lock but the mutex inside the header, through LockSharedTable and
// UnlockSharedTable.
void* MapSharedDeviceFile(const char* name, size_t bytes, const char* what,
                          const std::function<bool(void* memory)>& underLock) {
  std::optional<std::string> root = DeviceRoot();
  if (!root) {
    // No device: a table of this process only.
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (!underLock(memory)) {
      munmap(memory, bytes);
      return nullptr;
    }
    return memory;
  }

  const std::string folder = *root + "/.device";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  const std::string path = folder + "/" + name;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  flock(fd, LOCK_EX);
  void* memory = nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
  } else if (info.st_size == 0 && ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    SetLastError(ERROR_DISK_FULL);
  } else if (info.st_size != 0 && static_cast<size_t>(info.st_size) != bytes) {
    std::fprintf(stderr, "%s: %s was made by another version of the layer\n", what, path.c_str());
    SetLastError(ERROR_INVALID_HANDLE);
  } else {
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } else if (!underLock(mapped)) {
      munmap(mapped, bytes);
    } else {
      memory = mapped;
    }
  }
  flock(fd, LOCK_UN);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  return memory;
}

void* MapSharedTable(const char* name, size_t bytes, const char* what, uint64_t magic, uint32_t version,
                     const std::function<void(void* memory)>& initialise) {
  return MapSharedDeviceFile(name, bytes, what, [&](void* block) {
    auto* header = static_cast<SharedTableHeader*>(block);
    std::atomic_ref<uint64_t> stored(header->magic);
    // A fresh block is all zeros, so a nonzero magic marks a finished table.
    if (stored.load(std::memory_order_acquire) != magic) {
      // Only under the file lock (or in private memory), so one process initialises.
      pthread_mutexattr_t attributes;
      pthread_mutexattr_init(&attributes);
      pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
      // Robust makes the next locker get EOWNERDEAD when a holder dies, instead of waiting
      // forever.
      pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
      pthread_mutex_init(&header->lock, &attributes);
      pthread_mutexattr_destroy(&attributes);
      header->version = version;
      header->tableBytes = static_cast<uint32_t>(bytes);
      initialise(block);
      // The magic is stored last: if a process dies during setup, the next one finds no magic and
      // starts again.
      stored.store(magic, std::memory_order_release);
      return true;
    }
    if (header->version != version) {
      std::fprintf(stderr, "%s: the device's table has version %u, not %u\n", what, header->version, version);
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    return true;
  });
}

// Returns true when the previous owner died holding the lock. The caller then holds it too, but
// the table may be half changed.
bool LockSharedTable(SharedTableHeader& header, const char* what) {
  const int result = pthread_mutex_lock(&header.lock);
  if (result == EOWNERDEAD) {
    // Without this call, unlocking would leave the mutex permanently unusable.
    pthread_mutex_consistent(&header.lock);
    return true;
  }
  if (result != 0) {
    std::fprintf(stderr, "%s: the device lock failed (%d)\n", what, result);
    std::abort();
  }
  return false;
}

void UnlockSharedTable(SharedTableHeader& header) { pthread_mutex_unlock(&header.lock); }

}  // namespace Platform
