// Share modes of open files, held across processes.
//
// Each open handle keeps shared open-file-description locks on fixed byte offsets far
// beyond any real data: one says "open for reading", one "open for writing", and one
// each for "denies reading", "denies writing" and "denies deleting". A new open tests
// the others' locks and then takes its own while holding a device-wide lock, so the
// test and the taking are one step for every process of the device. The kernel drops
// the locks when the description is closed or its process dies.
#pragma once

#include <string>

#include "Base/PlatformTypes.h"

namespace Platform {

struct ShareRequest {
  bool read = false;
  bool write = false;
  bool shareRead = false;
  bool shareWrite = false;
  bool shareDelete = false;
};

// Holds the device-wide lock (an flock on <root>/.device/files.lock) while it lives.
// Without a writable device folder it holds nothing and the checks still run. Never
// nest two in one thread: the second would wait for the first forever.
class CDeviceFileLock {
public:
  CDeviceFileLock();
  ~CDeviceFileLock();
  CDeviceFileLock(const CDeviceFileLock&) = delete;
  CDeviceFileLock& operator=(const CDeviceFileLock&) = delete;

private:
  int m_fd = -1;
};

// fd: a descriptor open for reading on the file. True when another open of the file
// (in any process) conflicts with the request.
bool ShareConflicts(int fd, const ShareRequest& request);

// Takes the locks that describe the request on fd's open file description.
bool TakeShareLocks(int fd, const ShareRequest& request);

// True when some open of the file behind fd does not share deleting.
bool DeleteDenied(int fd);

// True when an open handle of the file at hostPath (in any process) keeps it from being
// opened for writing without sharing, as a writer that replaces the file must be; false
// when there is no such file.
bool ReplaceDenied(const std::string& hostPath);

}  // namespace Platform
