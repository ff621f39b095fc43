// Mapping a device-wide state block and holding its robust lock.
#include "Input/InputHooks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "Base/PlatformTypes.h"
#include "Files/PlatformFiles.h"

namespace Platform::Input {
namespace {

// Closes a descriptor when it goes out of scope.
class CFd {
public:
  explicit CFd(int fd) : m_fd(fd) {}
  ~CFd() {
    if (m_fd >= 0) close(m_fd);
  }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  int Get() const { return m_fd; }

private:
  int m_fd;
};

void InitialiseLock(pthread_mutex_t* lock) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(lock, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

}  // namespace

CSharedStateFile::~CSharedStateFile() {
  if (m_header != nullptr) munmap(m_header, m_bytes);
}

bool CSharedStateFile::Open(const char* name, size_t bytes, uint64_t magic, uint32_t version) {
  const std::optional<std::string> root = DeviceRoot();
  void* memory = MAP_FAILED;
  if (!root) {
    // No device: the state of this process only.
    memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    m_header = static_cast<SharedStateHeader*>(memory);
    m_bytes = bytes;
    InitialiseLock(&m_header->lock);
    m_header->bytes = static_cast<uint32_t>(bytes);
    m_header->version = version;
    m_header->magic = magic;
    return true;
  }

  const std::string folder = *root + "/.device";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  const std::string path = folder + "/" + name;
  CFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.Get() < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // The file lock makes one process the one that sizes and initialises the block.
  flock(fd.Get(), LOCK_EX);
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (info.st_size == 0) {
    if (ftruncate(fd.Get(), static_cast<off_t>(bytes)) != 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
  } else if (static_cast<size_t>(info.st_size) != bytes) {
    std::fprintf(stderr, "input: %s was made by another version of the layer\n", path.c_str());
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
  if (memory == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  auto* header = static_cast<SharedStateHeader*>(memory);
  std::atomic_ref<uint64_t> stored(header->magic);
  if (stored.load(std::memory_order_acquire) != magic) {
    InitialiseLock(&header->lock);
    header->bytes = static_cast<uint32_t>(bytes);
    header->version = version;
    stored.store(magic, std::memory_order_release);
  } else if (header->version != version) {
    std::fprintf(stderr, "input: %s was made by another version of the layer\n", path.c_str());
    munmap(memory, bytes);
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  flock(fd.Get(), LOCK_UN);
  m_header = header;
  m_bytes = bytes;
  return true;
}

CSharedStateLock::CSharedStateLock(SharedStateHeader* header) : m_header(header) {
  // A lock whose holder died is ours now; the state it guards is kept as it is, since
  // every change under it is made so that a cut-off change leaves it usable.
  if (pthread_mutex_lock(&m_header->lock) == EOWNERDEAD) pthread_mutex_consistent(&m_header->lock);
}

CSharedStateLock::~CSharedStateLock() { pthread_mutex_unlock(&m_header->lock); }

}  // namespace Platform::Input
