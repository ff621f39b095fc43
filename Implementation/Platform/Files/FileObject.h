// The object behind a file handle: the host descriptor, the access it was opened
// with, and for atomic files the temporary file, the target and whether every write
// so far succeeded.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "Base/BaseHooks.h"

namespace Platform {

class CFileObject : public HandleObject {
public:
  // fd is owned; lockFd is owned too when it differs from fd (-1: none).
  CFileObject(int fd, int lockFd, bool canRead, bool canWrite);
  ~CFileObject() override;

  // CloseHandle on an atomic file that was neither committed nor aborted aborts it.
  BOOL Close() override;

  int Fd() const { return m_fd; }
  bool CanRead() const { return m_canRead; }
  bool CanWrite() const { return m_canWrite; }

  // Atomic files.
  void MakeAtomic(std::string tempPath, std::string targetPath);
  bool IsAtomic() const { return !m_tempPath.empty(); }
  // Remembers the first failed or short write; a later commit fails with its code.
  void MarkFailed(DWORD error);
  DWORD FailedError() const { return m_failedError.load(); }
  // Commit and Abort run once; the second and later calls return FALSE.
  BOOL Commit();
  void Abort();

private:
  bool TakeFinish();

  int m_fd;
  int m_lockFd;
  bool m_canRead;
  bool m_canWrite;
  std::string m_tempPath;
  std::string m_targetPath;
  std::atomic<DWORD> m_failedError{ERROR_SUCCESS};
  std::atomic<bool> m_finished{false};
};

// The file object behind a handle, or null with ERROR_INVALID_HANDLE set.
std::shared_ptr<CFileObject> LookupFile(HANDLE file);

}  // namespace Platform
