// CreateFileW and the functions that work on an open file handle: read, write,
// position, size, end of file, flush and times.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "Files/DevicePathResolver.h"
#include "Files/FileErrors.h"
#include "Files/FileObject.h"
#include "Files/FileStat.h"
#include "Files/PlatformFiles.h"
#include "Files/ShareModes.h"

namespace {

// CreateFileW resolves a device path, opens the host file, settles the share mode and puts the
// descriptors into a CFileObject behind a handle. The other functions look that object up and work
// on its descriptor, holding a shared reference so that it outlives the call. Reads, writes and
// seeks on a handle share the descriptor's one file position. Failed writes, size changes and
// flushes are also recorded in the object, for the commit of an atomic file to find.
constexpr DWORD kGenericAll = 0x10000000u;

// Opening this path opens the same file again with an access mode of its own, even if the file has
// since been renamed.
std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

BOOL FailBool(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Truncates the file behind fd even when fd was opened without write access.
int TruncateToZero(int fd, bool fdWritable) {
  // ftruncate needs a descriptor open for writing, but CREATE_ALWAYS may come with read access
  // only; such a call gets a short-lived second descriptor.
  if (fdWritable) return ftruncate(fd, 0);
  const int writer = open(ProcFdPath(fd).c_str(), O_WRONLY | O_CLOEXEC);
  if (writer < 0) return -1;
  const int result = ftruncate(writer, 0);
  close(writer);
  return result;
}

}  // namespace

extern "C" {

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES* /*security*/,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE /*templateFile*/) {
  Platform::ResolvedPath path = Platform::ResolveDevicePath(fileName);
  if (!path.ok()) return Fail(path.error);
  // The five dispositions are consecutive numbers, so one range check covers them.
  if (creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING) return Fail(ERROR_INVALID_PARAMETER);

  // Both flags may be false: the file is then opened read-only on the host, but ReadFile and
  // WriteFile refuse the handle.
  const bool read = (desiredAccess & (GENERIC_READ | kGenericAll)) != 0;
  const bool write = (desiredAccess & (GENERIC_WRITE | kGenericAll)) != 0;
  if (creationDisposition == TRUNCATE_EXISTING && !write) return Fail(ERROR_INVALID_PARAMETER);

  // Declared before the existence check, this object lives until the return, so check, open, share
  // test and truncation all fall within its scope.
  Platform::CDeviceFileLock deviceLock;

  struct stat st {};
  const bool exists = stat(path.host.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (!exists && (creationDisposition == OPEN_EXISTING || creationDisposition == TRUNCATE_EXISTING)) {
    return Fail(Platform::NotFoundError(path.host));
  }
  if (exists && creationDisposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS);
  // Truncation is decided here but done after the share test. O_TRUNC in the open would empty a
  // file that another handle is using before the conflict is noticed.
  const bool truncate = exists && (creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING);
  // A read-only file refuses writers even where the host would allow them (root).
  if (exists && (st.st_mode & S_IWUSR) == 0 && (write || truncate)) return Fail(ERROR_ACCESS_DENIED);

  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // never block on a FIFO or device; only files open
  flags |= (read && write) ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
  // O_EXCL makes the open fail if an entry appeared after the stat above.
  if (creationDisposition == CREATE_NEW) flags |= O_CREAT | O_EXCL;
  if (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS) flags |= O_CREAT;
  // Files of the device are its owner's only, whatever the umask: they hold scanned data
  // and settings.
  const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0400 : 0600;

  const int fd = open(path.host.c_str(), flags, mode);
  if (fd < 0) {
    const int error = errno;
    if (error == EEXIST) return Fail(creationDisposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ALREADY_EXISTS);
    Platform::SetFileError(error, path.host);
    return INVALID_HANDLE_VALUE;
  }
  struct stat opened {};
  // The descriptor is examined, not the path, so the answer is about what was really opened.
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    close(fd);
    return Fail(ERROR_ACCESS_DENIED);
  }

  // Share modes: only handles that read or write take part, as on the platform.
  int lockFd = -1;
  if (read || write) {
    // The share functions are given a descriptor that is open for reading, so a write-only handle
    // gets a second one for them.
    lockFd = read ? fd : open(ProcFdPath(fd).c_str(), O_RDONLY | O_CLOEXEC);
    if (lockFd >= 0) {
      Platform::ShareRequest request;
      request.read = read;
      request.write = write;
      request.shareRead = (shareMode & FILE_SHARE_READ) != 0;
      request.shareWrite = (shareMode & FILE_SHARE_WRITE) != 0;
      request.shareDelete = (shareMode & FILE_SHARE_DELETE) != 0;
      // The test comes before this handle's own locks are taken, and a refusal leaves the file's
      // content untouched.
      if (Platform::ShareConflicts(lockFd, request)) {
        if (lockFd != fd) close(lockFd);
        close(fd);
        return Fail(ERROR_SHARING_VIOLATION);
      }
      Platform::TakeShareLocks(lockFd, request);
    }
  }

  // errno is saved first because the close calls below may change it.
  if (truncate && TruncateToZero(fd, write) != 0) {
    const int error = errno;
    if (lockFd >= 0 && lockFd != fd) close(lockFd);
    close(fd);
    Platform::SetFileError(error, path.host);
    return INVALID_HANDLE_VALUE;
  }

  // From here the object owns both descriptors. They must stay open as long as the handle, since
  // closing them releases the share locks.
  HANDLE handle = Platform::InsertHandle(std::make_shared<Platform::CFileObject>(fd, lockFd, read, write));
  // A valid handle together with ERROR_ALREADY_EXISTS tells the caller that the file was there
  // before. OPEN_EXISTING reports plain success.
  const bool reportExisting = exists && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
  SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

// One read call may return less than asked, so the loop goes on until the count is met or the file
// ends. Asking for 100 bytes of a 60-byte file takes two reads, 60 and 0, and returns TRUE with
// 60.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, OVERLAPPED* overlapped) {
  if (bytesRead != nullptr) *bytesRead = 0;
  std::shared_ptr<Platform::CFileObject> object = Platform::LookupFile(file);
  if (!object) return FALSE;
  // Overlapped requests are refused, and a null buffer is accepted only with a count of zero.
  if (overlapped != nullptr || (buffer == nullptr && bytesToRead != 0)) return FailBool(ERROR_INVALID_PARAMETER);
  if (!object->CanRead()) return FailBool(ERROR_ACCESS_DENIED);
  auto* bytes = static_cast<BYTE*>(buffer);
  DWORD total = 0;
  while (total < bytesToRead) {
    const ssize_t n = read(object->Fd(), bytes + total, bytesToRead - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      // Bytes read before the failure are reported, as the file position has already moved past
      // them.
      if (bytesRead != nullptr) *bytesRead = total;
      return FailBool(Platform::Win32ErrorFromErrno(error, Platform::FileOperation::kRead));
    }
    if (n == 0) break;  // end of file: success with fewer bytes
    total += static_cast<DWORD>(n);
  }
  if (bytesRead != nullptr) *bytesRead = total;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, OVERLAPPED* overlapped) {
  if (bytesWritten != nullptr) *bytesWritten = 0;
  std::shared_ptr<Platform::CFileObject> object = Platform::LookupFile(file);
  if (!object) return FALSE;
  if (overlapped != nullptr || (buffer == nullptr && bytesToWrite != 0)) return FailBool(ERROR_INVALID_PARAMETER);
  if (!object->CanWrite()) return FailBool(ERROR_ACCESS_DENIED);
  const auto* bytes = static_cast<const BYTE*>(buffer);
  DWORD total = 0;
  while (total < bytesToWrite) {
    const ssize_t n = write(object->Fd(), bytes + total, bytesToWrite - total);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing is treated as a full disk; going round again could loop forever.
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      const DWORD code = Platform::Win32ErrorFromErrno(error, Platform::FileOperation::kWrite);
      // The object keeps the first failure, so a caller that ignores this FALSE still cannot
      // commit a partly written atomic file.
      object->MarkFailed(code);
      if (bytesWritten != nullptr) *bytesWritten = total;
      return FailBool(code);
    }
    total += static_cast<DWORD>(n);
  }
  if (bytesWritten != nullptr) *bytesWritten = total;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod) {
  std::shared_ptr<Platform::CFileObject> object = Platform::LookupFile(file);
  if (!object) return INVALID_SET_FILE_POINTER;
  long long offset = distance;
  if (distanceHigh != nullptr) {
    // The low half goes through uint32_t so that its sign does not spill into the high half. High
    // -1 with low -10 gives -10, while high 0 with low -1 gives 4294967295. Without a high part
    // the distance is a signed 32-bit value.
    offset = static_cast<long long>((static_cast<unsigned long long>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                    static_cast<uint32_t>(distance));
  }
  int whence = SEEK_SET;
  switch (moveMethod) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_SET_FILE_POINTER;
  }
  // Work out the target first so that a move before the start fails as on the platform.
  long long base = 0;
  if (whence == SEEK_CUR) {
    base = lseek(object->Fd(), 0, SEEK_CUR);
  } else if (whence == SEEK_END) {
    struct stat st {};
    base = fstat(object->Fd(), &st) == 0 ? st.st_size : -1;
  }
  if (base < 0) {
    SetLastError(Platform::Win32ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  // In a file of 100 bytes, FILE_END with -100 gives position 0, and -101 fails here with the
  // position unchanged.
  if ((offset < 0 && base + offset < 0)) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // A position past the end is allowed; the file grows only when something is written there or
  // SetEndOfFile is called.
  const off_t position = lseek(object->Fd(), static_cast<off_t>(base + offset), SEEK_SET);
  if (position < 0) {
    SetLastError(Platform::Win32ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  const auto value = static_cast<unsigned long long>(position);
  if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(static_cast<uint32_t>(value >> 32));
  // Position 4294967295 has the same low half as INVALID_SET_FILE_POINTER, and only the cleared
  // last error tells the two apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(value & 0xFFFFFFFFu);
}

// A size of 5368709120 bytes is returned as high part 1 and low part 1073741824. A caller that
// passes no high part gets the low 32 bits only.
DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
  std::shared_ptr<Platform::CFileObject> object = Platform::LookupFile(file);
  if (!object) return INVALID_FILE_SIZE;
  struct stat st {};
  if (fstat(object->Fd(), &st) != 0) {
    SetLastError(Platform::Win32ErrorFromErrno(errno));
    return INVALID_FILE_SIZE;
  }
  const auto size = static_cast<unsigned long long>(st.st_size);
  if (fileSizeHigh != nullptr) *fileSizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL SetEndOfFile(HANDLE file) {
  std::shared_ptr<Platform::CFileObject> object = Platform::LookupFile(file);
  if (!object) return FALSE;
  if (!object->CanWrite()) return FailBool(ERROR_ACCESS_DENIED);
  // The current position becomes the new size, so callers seek first. A smaller size cuts the
  // file, a larger one fills the gap with zeros.
  const off_t position = lseek(object->Fd(), 0, SEEK_CUR);
  if (position < 0 || ftruncate(object->Fd(), position) != 0) {
    const DWORD code = Platform::Win32ErrorFromErrno(errno);
    object->MarkFailed(code);
    return FailBool(code);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  std::shared_ptr<Platform::CFileObject> object = Platform::LookupFile(file);
  if (!object) return FALSE;
  if (fsync(object->Fd()) != 0) {
    const DWORD code = Platform::Win32ErrorFromErrno(errno, Platform::FileOperation::kWrite);
    // Earlier writes may have succeeded only into the cache, so a failed flush counts as a failed
    // write.
    object->MarkFailed(code);
    return FailBool(code);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  std::shared_ptr<Platform::CFileObject> object = Platform::LookupFile(file);
  if (!object) return FALSE;
  struct stat st {};
  // No access check is made: a handle opened for neither reading nor writing can be asked for its
  // times.
  if (fstat(object->Fd(), &st) != 0) return FailBool(Platform::Win32ErrorFromErrno(errno));
  if (creation != nullptr) *creation = Platform::ToFileTime(Platform::CreationTime(object->Fd(), "", st));
  if (lastAccess != nullptr) *lastAccess = Platform::ToFileTime(st.st_atim);
  if (lastWrite != nullptr) *lastWrite = Platform::ToFileTime(st.st_mtim);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // extern "C"
