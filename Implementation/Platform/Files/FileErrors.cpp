// Maps Linux errno values of file operations to Win32 last-error codes.
#include "Files/FileErrors.h"

#include <sys/stat.h>

#include <cerrno>

#include "Files/PlatformFiles.h"

namespace Platform {

// Errno values are turned into last-error codes by a fixed switch in which only EIO depends on the
// operation and unlisted values become ERROR_GEN_FAILURE. ENOENT does not tell whether the entry
// or its folder is missing, so SetFileError passes it to NotFoundError, which looks at the parent
// folder. The switch itself sets nothing; SetFileError is what stores the code for the caller.
DWORD Win32ErrorFromErrno(int error, FileOperation operation) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ELOOP:
    case EILSEQ: return ERROR_INVALID_NAME;
    case EIO:
      if (operation == FileOperation::kRead) return ERROR_READ_FAULT;
      return operation == FileOperation::kWrite ? ERROR_WRITE_FAULT : ERROR_GEN_FAILURE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_GEN_FAILURE;
  }
}

// For "/r/Temp/a.txt" the answer depends on "/r/Temp": a folder, or a link to one, gives
// ERROR_FILE_NOT_FOUND.
DWORD NotFoundError(const std::string& hostPath) {
  const size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ERROR_PATH_NOT_FOUND;
  const std::string parent = slash == 0 ? std::string("/") : hostPath.substr(0, slash);
  struct stat st {};
  return (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// The errno value arrives as a copy, so the stat made for ENOENT may overwrite errno without harm.
void SetFileError(int error, const std::string& hostPath) {
  SetLastError(error == ENOENT ? NotFoundError(hostPath) : Win32ErrorFromErrno(error));
}

}  // namespace Platform
