// The object behind a file handle: owns the descriptors; closing the last reference
// closes them and so releases the handle's share-mode locks.
#include "Files/FileObject.h"

#include <unistd.h>

namespace Platform {

CFileObject::CFileObject(int fd, int lockFd, bool canRead, bool canWrite)
    : m_fd(fd), m_lockFd(lockFd), m_canRead(canRead), m_canWrite(canWrite) {}

CFileObject::~CFileObject() {
  if (m_lockFd >= 0 && m_lockFd != m_fd) close(m_lockFd);
  if (m_fd >= 0) close(m_fd);
}

BOOL CFileObject::Close() {
  if (IsAtomic()) Abort();
  return TRUE;
}

void CFileObject::MakeAtomic(std::string tempPath, std::string targetPath) {
  m_tempPath = std::move(tempPath);
  m_targetPath = std::move(targetPath);
}

void CFileObject::MarkFailed(DWORD error) {
  DWORD expected = ERROR_SUCCESS;
  m_failedError.compare_exchange_strong(expected, error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error);
}

bool CFileObject::TakeFinish() { return !m_finished.exchange(true); }

std::shared_ptr<CFileObject> LookupFile(HANDLE file) {
  std::shared_ptr<CFileObject> object = LookupHandleAs<CFileObject>(file);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

}  // namespace Platform
