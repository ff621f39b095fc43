// Last-error codes for the file functions: the one place where a Linux errno becomes
// the Win32 code that callers test.
#pragma once

#include <string>

#include "Base/PlatformTypes.h"

namespace Platform {

// What failed, where the platform's code depends on it (EIO on a read or a write).
enum class FileOperation { kOther, kRead, kWrite };

// The Win32 code for an errno value of a file operation.
DWORD Win32ErrorFromErrno(int error, FileOperation operation = FileOperation::kOther);

// ERROR_FILE_NOT_FOUND when the folder that should hold hostPath exists, else
// ERROR_PATH_NOT_FOUND: the distinction the platform makes for a missing entry.
DWORD NotFoundError(const std::string& hostPath);

// SetLastError for a failed call with errno error on hostPath (ENOENT refined as above).
void SetFileError(int error, const std::string& hostPath);

}  // namespace Platform
