// Files written whole or not at all: a temporary file in the target's own folder that
// is renamed over the target only when every write succeeded, so a reader sees the
// old file or the new one and never a mix.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Files/AtomicTemporaries.h"
#include "Files/DevicePathResolver.h"
#include "Files/FileErrors.h"
#include "Files/FileObject.h"
#include "Files/PlatformFiles.h"
#include "Files/ShareModes.h"

namespace Platform {
namespace {

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // best effort: makes the rename itself durable
  close(fd);
}

}  // namespace

BOOL CFileObject::Commit() {
  if (!IsAtomic() || !TakeFinish()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const DWORD failed = m_failedError.load();
  if (failed != ERROR_SUCCESS) {
    unlink(m_tempPath.c_str());
    SetLastError(failed);
    return FALSE;
  }
  if (fsync(m_fd) != 0) {
    const int error = errno;
    unlink(m_tempPath.c_str());
    SetLastError(Win32ErrorFromErrno(error, FileOperation::kWrite));
    return FALSE;
  }
  struct stat target {};
  mode_t mode = 0600;  // a new file is the owner's only, like every file of the device
  if (stat(m_targetPath.c_str(), &target) == 0 && S_ISREG(target.st_mode)) mode = target.st_mode & 07777;
  fchmod(m_fd, mode);
  {
    // Replacing the file writes it without sharing, so any handle that reads or writes
    // it keeps it. Under the device lock the test and the rename are one step against
    // other opens.
    CDeviceFileLock deviceLock;
    if (ReplaceDenied(m_targetPath)) {
      unlink(m_tempPath.c_str());
      SetLastError(ERROR_SHARING_VIOLATION);
      return FALSE;
    }
    if (rename(m_tempPath.c_str(), m_targetPath.c_str()) != 0) {
      const int error = errno;
      unlink(m_tempPath.c_str());
      SetFileError(error, m_targetPath);
      return FALSE;
    }
  }
  SyncFolder(HostParent(m_targetPath));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

void CFileObject::Abort() {
  if (!IsAtomic() || !TakeFinish()) return;
  unlink(m_tempPath.c_str());
}

}  // namespace Platform

extern "C" {

HANDLE BeginAtomicFileW(LPCWSTR targetPath) {
  Platform::ResolvedPath target = Platform::ResolveDevicePath(targetPath);
  if (!target.ok()) {
    SetLastError(target.error);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st {};
  if (stat(target.host.c_str(), &st) == 0) {
    // The target must be a file that may be written.
    if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    // Fails early, as the platform's open of the target would; the commit asks again.
    if (Platform::ReplaceDenied(target.host)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
  }
  const std::string folder = Platform::HostParent(target.host);
  const std::string leaf = Platform::HostLeaf(target.host);
  // Temporaries of writers of this target that died mid-save would stay for ever.
  Platform::RemoveStaleTemporaries(folder, leaf);
  const std::string pattern = Platform::AtomicTemporaryPattern(folder, leaf);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  const int fd = mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      SetLastError(ERROR_PATH_NOT_FOUND);
    } else {
      Platform::SetFileError(error, target.host);
    }
    return INVALID_HANDLE_VALUE;
  }
  auto object = std::make_shared<Platform::CFileObject>(fd, -1, true, true);
  object->MakeAtomic(std::string(name.data()), target.host);
  HANDLE handle = Platform::InsertHandle(object);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL CommitAtomicFile(HANDLE file) {
  std::shared_ptr<Platform::CFileObject> object = Platform::LookupFile(file);
  if (!object) return FALSE;
  if (!object->IsAtomic()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Platform::RemoveHandle(file);
  return object->Commit();
}

void AbortAtomicFile(HANDLE file) {
  std::shared_ptr<Platform::CFileObject> object = Platform::LookupFile(file);
  if (!object || !object->IsAtomic()) return;
  Platform::RemoveHandle(file);
  object->Abort();
}

}  // extern "C"

namespace Platform {

BOOL WriteWholeFile(LPCWSTR devicePath, const void* data, size_t size) {
  if (data == nullptr && size != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HANDLE file = BeginAtomicFileW(devicePath);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  const auto* bytes = static_cast<const BYTE*>(data);
  size_t done = 0;
  while (done < size) {
    const size_t chunk = size - done > 0x40000000u ? 0x40000000u : size - done;
    DWORD written = 0;
    if (!WriteFile(file, bytes + done, static_cast<DWORD>(chunk), &written, nullptr)) break;
    done += written;
  }
  return CommitAtomicFile(file);  // fails, keeping the old file, when a write failed
}

}  // namespace Platform
