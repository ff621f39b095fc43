// Attributes and times of host entries in the form of the file functions.
#include "Files/FileStat.h"

#include <fcntl.h>

namespace Platform {

// Converts host stat data to Win32 attributes and FILETIMEs; FindFiles.cpp passes the result of
// CreationTime through ToFileTime to fill an entry.
DWORD AttributesFromMode(mode_t mode) {
  if (S_ISDIR(mode)) return FILE_ATTRIBUTE_DIRECTORY;
  if ((mode & S_IWUSR) == 0) return FILE_ATTRIBUTE_READONLY;
  return FILE_ATTRIBUTE_ARCHIVE;
}

FILETIME ToFileTime(const timespec& time) {
  constexpr long long kSecondsFrom1601To1970 = 11644473600LL;
  long long ticks = (static_cast<long long>(time.tv_sec) + kSecondsFrom1601To1970) * 10000000LL + time.tv_nsec / 100;
  // Times before 1601 become 0, as the unsigned cast would turn a negative count into a date far
  // in the future.
  if (ticks < 0) ticks = 0;
  const auto value = static_cast<unsigned long long>(ticks);
  return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

timespec CreationTime(int dirFd, const char* path, const struct stat& st) {
  struct statx sx {};
  const int flags = (path[0] == 0 ? AT_EMPTY_PATH : 0);
  // statx can succeed without a birth time, so the mask decides as well.
  if (statx(dirFd, path, flags, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) != 0) {
    timespec result{};
    result.tv_sec = sx.stx_btime.tv_sec;
    result.tv_nsec = static_cast<long>(sx.stx_btime.tv_nsec);
    return result;
  }
  return st.st_ctim;
}

}  // namespace Platform
