// The device's registry file: cached reading, locked read-modify-write, whole-file replace.
#include "Registry/CRegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Registry/PlatformRegistry.h"
#include "Registry/RegText.h"

namespace Platform {
namespace {

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Holds a flock on the lock file for one operation.
class CFileLockGuard {
public:
  CFileLockGuard(int fd, int operation) : m_fd(fd) {
    while (m_fd >= 0 && flock(m_fd, operation) != 0) {
      if (errno != EINTR) {
        m_fd = -1;
      }
    }
  }
  ~CFileLockGuard() {
    if (m_fd >= 0) flock(m_fd, LOCK_UN);
  }
  CFileLockGuard(const CFileLockGuard&) = delete;
  CFileLockGuard& operator=(const CFileLockGuard&) = delete;
  bool Held() const { return m_fd >= 0; }

private:
  int m_fd;
};

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes text to a new file beside target and renames it over target. Returns the open
// descriptor of the new file (the caller keeps or closes it), or -1 with errno set.
int ReplaceFile(const std::string& target, const std::string& text) {
  std::string temp = FolderOf(target) + "/.registry.XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);  // created with mode 0600
  if (fd < 0) return -1;
  if (!WriteAll(fd, text) || fdatasync(fd) != 0 || rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    close(fd);
    unlink(temp.c_str());
    errno = error;
    return -1;
  }
  return fd;
}

LONG ErrorFromErrno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    default: return ERROR_WRITE_FAULT;
  }
}

}  // namespace

CRegistryStore& CRegistryStore::Instance() {
  static CRegistryStore* store = new CRegistryStore;  // never destroyed: keys may be used during exit
  return *store;
}

void CRegistryStore::Forget() {
  if (m_heldFd >= 0) close(m_heldFd);
  m_heldFd = -1;
  m_cached = false;
  m_id = FileId{};
  m_tree = CRegistryTree();
  m_unreadableText.clear();
  m_notRegistryText = false;
}

bool CRegistryStore::UseCurrentDevice() {
  // The device root is read again for every operation, so a process (a test) that moves
  // to another device never sees the registry of the one before.
  const std::string path = RegistryFilePath();
  if (path.empty()) return false;
  if (path != m_path) {
    Forget();
    if (m_lockFd >= 0) close(m_lockFd);
    m_lockFd = -1;
    m_path = path;
  }
  return true;
}

int CRegistryStore::LockFile() {
  // A forked child shares the parent's open file description, and with it the parent's
  // lock; it needs a description of its own.
  if (m_lockFd >= 0 && m_lockOwner == getpid()) return m_lockFd;
  if (m_lockFd >= 0) close(m_lockFd);
  m_lockFd = -1;
  const std::string folder = FolderOf(m_path);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  m_lockFd = open((folder + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  m_lockOwner = getpid();
  return m_lockFd;
}

LONG CRegistryStore::Refresh(bool takeSharedLock) {
  if (!UseCurrentDevice()) return ERROR_PATH_NOT_FOUND;
  struct stat st {};
  if (stat(m_path.c_str(), &st) != 0) {
    if (errno != ENOENT) return ErrorFromErrno(errno);
    if (!m_cached || m_id.exists) {
      Forget();
      m_cached = true;  // no file yet: an empty registry
    }
    return ERROR_SUCCESS;
  }
  const FileId id{
      true, st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
  if (m_cached && id == m_id) return ERROR_SUCCESS;

  // Writers replace the file whole, so a reader always finds a complete file; the shared
  // lock only makes a reader that comes during a change wait for its result.
  std::unique_ptr<CFileLockGuard> shared;
  if (takeSharedLock) {
    const int lockFd = LockFile();
    if (lockFd >= 0) shared = std::make_unique<CFileLockGuard>(lockFd, LOCK_SH);
  }
  const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return ErrorFromErrno(errno);
    Forget();
    m_cached = true;
    return ERROR_SUCCESS;
  }
  return Load(fd);
}

LONG CRegistryStore::Load(int fd) {
  struct stat st {};
  std::string text;
  bool ok = fstat(fd, &st) == 0;
  char buffer[65536];
  while (ok) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  if (!ok) {
    close(fd);
    return ERROR_READ_FAULT;
  }
  std::vector<size_t> badLines;
  const std::vector<RegTextChange> changes = ParseRegText(text, &badLines);
  Forget();
  ApplyRegChanges(changes, &m_tree);
  m_heldFd = fd;
  m_id = FileId{true, st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
  m_cached = true;
  if (changes.empty() && !badLines.empty()) {
    std::fprintf(stderr,
                 "registry: %s: no line could be read, so it is not registry text; it counts as empty and is not "
                 "changed until it is mended\n",
                 m_path.c_str());
    m_notRegistryText = true;
  } else if (!badLines.empty()) {
    std::string lines;
    for (size_t i = 0; i < badLines.size() && i < 10; ++i) lines += (i ? ", " : "") + std::to_string(badLines[i]);
    if (badLines.size() > 10) lines += ", ...";
    std::fprintf(stderr, "registry: %s: lines not understood and left out: %s\n", m_path.c_str(), lines.c_str());
    m_unreadableText = std::move(text);
  }
  return ERROR_SUCCESS;
}

void CRegistryStore::KeepUnreadableText() {
  if (m_unreadableText.empty()) return;
  const std::string backup = m_path + ".bak";
  const int fd = ReplaceFile(backup, m_unreadableText);
  if (fd >= 0) {
    close(fd);
    std::fprintf(stderr, "registry: %s: the previous text is kept in %s\n", m_path.c_str(), backup.c_str());
  }
  m_unreadableText.clear();
}

LONG CRegistryStore::Save() {
  KeepUnreadableText();
  const int fd = ReplaceFile(m_path, WriteRegText(m_tree));
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    const LONG error = ErrorFromErrno(errno);
    if (fd >= 0) close(fd);
    Forget();  // memory no longer matches the file: read it again next time
    return error;
  }
  if (m_heldFd >= 0) close(m_heldFd);
  m_heldFd = fd;
  m_id = FileId{true, st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
  m_cached = true;
  return ERROR_SUCCESS;
}

LONG CRegistryStore::Read(const Reader& reader) {
  std::lock_guard<std::mutex> guard(m_mutex);
  const LONG result = Refresh(true);
  if (result != ERROR_SUCCESS) return result;
  return reader(m_tree);
}

LONG CRegistryStore::Modify(const Writer& writer) {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (!UseCurrentDevice()) return ERROR_PATH_NOT_FOUND;
  const int lockFd = LockFile();
  if (lockFd < 0) return ErrorFromErrno(errno);
  CFileLockGuard exclusive(lockFd, LOCK_EX);
  if (!exclusive.Held()) return ERROR_ACCESS_DENIED;
  LONG result = Refresh(false);
  if (result != ERROR_SUCCESS) return result;
  if (m_notRegistryText) return ERROR_REGISTRY_CORRUPT;
  bool changed = false;
  result = writer(m_tree, &changed);
  if (result != ERROR_SUCCESS || !changed) return result;
  return Save();
}

}  // namespace Platform
