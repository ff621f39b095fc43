// Operations on files and folders by device path: create and remove folders, delete,
// move and copy files, read and set attributes.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "Files/DevicePathResolver.h"
#include "Files/FileErrors.h"
#include "Files/FileStat.h"
#include "Files/PlatformFiles.h"
#include "Files/ShareModes.h"
#include "Text/PlatformText.h"

namespace {

// Each exported function resolves its device paths first, then acts on the host paths and reports
// through its result and the last error. Deleting and moving hold a CDeviceFileLock from the check
// for open handles to the change itself. Copying takes no such lock of its own; it is built from
// CreateFileW, ReadFile, WriteFile and the atomic file functions. Folder and attribute calls go
// straight to the host.
BOOL FailBool(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Success clears the last error too, so a code from an earlier call does not linger.
BOOL Succeed() {
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// True when some open handle of the file at hostPath does not share deleting.
bool OpenWithoutShareDelete(const std::string& hostPath) {
  // O_NOFOLLOW keeps the question to the entry itself, not a link's target, and O_NONBLOCK keeps
  // the open from waiting on a FIFO.
  const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const bool denied = Platform::DeleteDenied(fd);
  close(fd);
  return denied;
}

// rename that fails with EEXIST instead of replacing an existing target.
int RenameNoReplace(const std::string& from, const std::string& to) {
  // With RENAME_NOREPLACE the kernel checks and renames in one step, so a target created in
  // between is not overwritten.
  const long result = syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  // Only EINVAL leads to the fallback; other failures return with errno intact for the caller to
  // map.
  if (result == 0 || errno != EINVAL) return static_cast<int>(result);
  // File systems without RENAME_NOREPLACE: check, then rename.
  struct stat st {};
  // lstat also finds a symbolic link without a target, which rename would replace.
  if (lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from.c_str(), to.c_str());
}

}  // namespace

extern "C" {

BOOL CreateDirectoryW(LPCWSTR path, SECURITY_ATTRIBUTES* /*security*/) {
  Platform::ResolvedPath resolved = Platform::ResolveDevicePath(path);
  if (!resolved.ok()) return FailBool(resolved.error);
  if (mkdir(resolved.host.c_str(), 0700) != 0) {  // the owner's only, like the device's files
    const int error = errno;
    // mkdir creates one level only, so ENOENT means that a folder above the new one is missing.
    if (error == ENOENT) return FailBool(ERROR_PATH_NOT_FOUND);
    return FailBool(Platform::Win32ErrorFromErrno(error));  // EEXIST: ERROR_ALREADY_EXISTS
  }
  return Succeed();
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  Platform::ResolvedPath resolved = Platform::ResolveDevicePath(path);
  if (!resolved.ok()) return FailBool(resolved.error);
  if (rmdir(resolved.host.c_str()) != 0) {
    const int error = errno;
    // ENOTDIR has two causes. If the path can be examined, it names a file and the code is
    // ERROR_DIRECTORY; otherwise a component above it is not a folder, and the general mapping
    // gives ERROR_PATH_NOT_FOUND.
    if (error == ENOTDIR) {
      struct stat st {};
      if (stat(resolved.host.c_str(), &st) == 0) return FailBool(ERROR_DIRECTORY);
    }
    // rmdir may report a filled folder as EEXIST, which the general mapping would turn into
    // ERROR_ALREADY_EXISTS.
    if (error == EEXIST) return FailBool(ERROR_DIR_NOT_EMPTY);
    Platform::SetFileError(error, resolved.host);
    return FALSE;
  }
  return Succeed();
}

BOOL DeleteFileW(LPCWSTR path) {
  Platform::ResolvedPath resolved = Platform::ResolveDevicePath(path);
  if (!resolved.ok()) return FailBool(resolved.error);
  Platform::CDeviceFileLock deviceLock;
  struct stat st {};
  // unlink removes a link and not its target, so the link itself is examined.
  if (lstat(resolved.host.c_str(), &st) != 0) {
    Platform::SetFileError(errno, resolved.host);
    return FALSE;
  }
  if (S_ISDIR(st.st_mode)) return FailBool(ERROR_ACCESS_DENIED);
  // On the host, removing a file depends on the permissions of its folder, so the read-only state
  // has to be enforced here.
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return FailBool(ERROR_ACCESS_DENIED);
  if (S_ISREG(st.st_mode) && OpenWithoutShareDelete(resolved.host)) return FailBool(ERROR_SHARING_VIOLATION);
  if (unlink(resolved.host.c_str()) != 0) {
    Platform::SetFileError(errno, resolved.host);
    return FALSE;
  }
  return Succeed();
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR target) {
  Platform::ResolvedPath from = Platform::ResolveDevicePath(existing);
  if (!from.ok()) return FailBool(from.error);
  Platform::ResolvedPath to = Platform::ResolveDevicePath(target);
  if (!to.ok()) return FailBool(to.error);
  Platform::CDeviceFileLock deviceLock;
  struct stat st {};
  if (lstat(from.host.c_str(), &st) != 0) {
    Platform::SetFileError(errno, from.host);
    return FALSE;
  }
  if (S_ISREG(st.st_mode) && OpenWithoutShareDelete(from.host)) return FailBool(ERROR_SHARING_VIOLATION);
  std::string destination = to.host;
  // Resolving returns the spelling on disk, so moving "\Temp\log.txt" to "\Temp\LOG.TXT" yields
  // the same host path twice when only the first exists. The new spelling must then come from the
  // caller's text.
  if (destination == from.host) {
    // The target names the source itself, perhaps in other case: a change of case only.
    const std::u16string spelled(target);
    const size_t separator = spelled.find_last_of(u"\\/");
    const std::string leaf =
        Platform::ToUtf8(separator == std::u16string::npos ? spelled : spelled.substr(separator + 1));
    // An unchanged name, or a target ending in a separator, asks for no change and is refused.
    if (leaf.empty() || leaf == Platform::HostLeaf(from.host)) return FailBool(ERROR_ALREADY_EXISTS);
    destination = Platform::HostParent(from.host) + "/" + leaf;
  }
  if (RenameNoReplace(from.host, destination) != 0) {
    const int error = errno;
    if (error == EEXIST || error == ENOTEMPTY) return FailBool(ERROR_ALREADY_EXISTS);
    if (error == ENOENT) return FailBool(ERROR_PATH_NOT_FOUND);  // the source was checked above
    return FailBool(Platform::Win32ErrorFromErrno(error));
  }
  return Succeed();
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
  Platform::ResolvedPath from = Platform::ResolveDevicePath(existing);
  if (!from.ok()) return FailBool(from.error);
  Platform::ResolvedPath to = Platform::ResolveDevicePath(target);
  if (!to.ok()) return FailBool(to.error);

  // A file that its writer shares for reading (a log being written) can be copied.
  HANDLE source =
      CreateFileW(existing, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (source == INVALID_HANDLE_VALUE) return FALSE;
  struct stat st {};
  // Existing targets are checked before the atomic file is begun, so a refusal leaves nothing to
  // undo but the open source.
  if (stat(to.host.c_str(), &st) == 0) {
    if (failIfExists) {
      CloseHandle(source);
      return FailBool(ERROR_FILE_EXISTS);
    }
    if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) {
      CloseHandle(source);
      return FailBool(ERROR_ACCESS_DENIED);
    }
  }
  // The copy is written whole or not at all, like every other stored file.
  HANDLE copy = BeginAtomicFileW(target);
  if (copy == INVALID_HANDLE_VALUE) {
    // The code is read before CloseHandle, which may set a last error of its own.
    const DWORD error = GetLastError();
    CloseHandle(source);
    return FailBool(error);
  }
  // A file of 150000 bytes is copied in pieces of 65536, 65536 and 18928 bytes; the next read
  // returns 0 and ends the loop.
  std::vector<BYTE> buffer(64 * 1024);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      const DWORD error = GetLastError();
      // A failed read leaves no mark on the copy, so it must be aborted here; a commit would store
      // a shortened file.
      AbortAtomicFile(copy);
      CloseHandle(source);
      return FailBool(error);
    }
    if (got == 0) break;
    DWORD put = 0;
    if (!WriteFile(copy, buffer.data(), got, &put, nullptr)) break;  // the commit reports it
  }
  CloseHandle(source);
  // The copy counts as made only if the commit succeeds, so its result is the result of the whole
  // call.
  return CommitAtomicFile(copy);
}

DWORD GetFileAttributesW(LPCWSTR path) {
  Platform::ResolvedPath resolved = Platform::ResolveDevicePath(path);
  if (!resolved.ok()) {
    SetLastError(resolved.error);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat st {};
  if (stat(resolved.host.c_str(), &st) != 0) {
    Platform::SetFileError(errno, resolved.host);
    return INVALID_FILE_ATTRIBUTES;
  }
  SetLastError(ERROR_SUCCESS);
  return Platform::AttributesFromMode(st.st_mode);
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  Platform::ResolvedPath resolved = Platform::ResolveDevicePath(path);
  if (!resolved.ok()) return FailBool(resolved.error);
  struct stat st {};
  if (stat(resolved.host.c_str(), &st) != 0) {
    Platform::SetFileError(errno, resolved.host);
    return FALSE;
  }
  if (S_ISDIR(st.st_mode)) return Succeed();  // folders keep their permissions
  // The file type bits are masked off, leaving what chmod accepts.
  mode_t mode = st.st_mode & 07777;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    // Setting read-only removes write permission for everyone, while clearing it gives back the
    // owner's alone: 0666 becomes 0444 and then 0644. Other attribute bits are ignored.
    mode &= static_cast<mode_t>(~0222u);
  } else {
    mode |= S_IWUSR;
  }
  // Without a change chmod is not called, so repeating the present state succeeds even for a user
  // who may not change the mode.
  if (mode != (st.st_mode & 07777) && chmod(resolved.host.c_str(), mode) != 0) {
    Platform::SetFileError(errno, resolved.host);
    return FALSE;
  }
  return Succeed();
}

}  // extern "C"
