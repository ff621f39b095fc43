// What the file functions report about a host entry: Win32 attributes and FILETIMEs.
#pragma once

#include <sys/stat.h>

#include <ctime>

#include "Files/PlatformFiles.h"

namespace Platform {

// FILE_ATTRIBUTE_DIRECTORY for folders; for files READONLY without write permission,
// else ARCHIVE.
DWORD AttributesFromMode(mode_t mode);

// 100 ns intervals since 1601-01-01 UTC.
FILETIME ToFileTime(const timespec& time);

// Creation time of an entry when the file system records it, else its change time.
timespec CreationTime(int dirFd, const char* path, const struct stat& st);

}  // namespace Platform
