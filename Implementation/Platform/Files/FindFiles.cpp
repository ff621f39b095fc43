// FindFirstFileW, FindNextFileW and FindClose: the entries of one folder whose names
// match the wildcards of the last path component, listed in name order.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "Base/BaseHooks.h"
#include "Files/DevicePathResolver.h"
#include "Files/FileErrors.h"
#include "Files/FileStat.h"
#include "Files/PlatformFiles.h"
#include "Files/Wildcard.h"
#include "Text/PlatformText.h"

namespace Platform {
namespace {

// The device's own files at its root, never shown to the device's programs.
bool IsHousekeeping(const std::string& name) { return name == ".device" || name == ".orvane-device"; }

// Reads a folder once and hands the result out entry by entry. FindFirstFileW resolves the folder
// part of the pattern, filters the names by the wildcard, sorts them and fills in their
// attributes, then puts the finished list into a CFindObject behind a handle. FindNextFileW
// advances the position in that object under its lock, so changes made to the folder after the
// first call do not show.
class CFindObject : public HandleObject {
public:
  explicit CFindObject(std::vector<WIN32_FIND_DATAW> entries) : m_entries(std::move(entries)) {}

  // Copies the next entry; false when all were given out.
  bool Next(WIN32_FIND_DATAW* data) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_next >= m_entries.size()) return false;
    *data = m_entries[m_next++];
    return true;
  }

private:
  std::mutex m_lock;
  std::vector<WIN32_FIND_DATAW> m_entries;
  size_t m_next = 0;
};

bool FillEntry(int dirFd, const std::string& name, const std::u16string& wide, WIN32_FIND_DATAW* data) {
  // cFileName needs room for the closing zero, so a name of MAX_PATH units or more is left out,
  // not cut short.
  if (wide.size() >= MAX_PATH) return false;
  struct stat st {};
  if (fstatat(dirFd, name.c_str(), &st, 0) != 0) return false;  // vanished or a dangling link
  *data = WIN32_FIND_DATAW{};
  data->dwFileAttributes = AttributesFromMode(st.st_mode);
  data->ftCreationTime = ToFileTime(CreationTime(dirFd, name.c_str(), st));
  data->ftLastAccessTime = ToFileTime(st.st_atim);
  data->ftLastWriteTime = ToFileTime(st.st_mtim);
  // Folders keep the size 0 of the cleared record. A file of 5 GiB gives high 1 and low
  // 1073741824.
  if (!S_ISDIR(st.st_mode)) {
    const auto size = static_cast<unsigned long long>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
  wide.copy(data->cFileName, wide.size());
  data->cFileName[wide.size()] = 0;
  return true;
}

}  // namespace
}  // namespace Platform

extern "C" {

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
  if (pattern == nullptr || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::u16string text(pattern);
  const size_t separator = text.find_last_of(u"\\/");
  // The folder keeps its separator: "\Temp\*.txt" splits into "\Temp\" and "*.txt", and "\*" into
  // "\" and "*". A bare "*.txt" leaves it empty, which means the root.
  const std::u16string folder = separator == std::u16string::npos ? std::u16string() : text.substr(0, separator + 1);
  const std::u16string wildcard = separator == std::u16string::npos ? text : text.substr(separator + 1);
  if (wildcard.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  Platform::ResolvedPath resolved = Platform::ResolveDevicePath(folder.empty() ? u"\\" : folder.c_str());
  if (!resolved.ok()) {
    SetLastError(resolved.error);
    return INVALID_HANDLE_VALUE;
  }
  const bool atRoot = Platform::DeviceRoot() == resolved.host;

  DIR* dir = opendir(resolved.host.c_str());
  if (dir == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<std::pair<std::string, std::u16string>> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (atRoot && Platform::IsHousekeeping(name)) continue;
    std::u16string wide = Platform::ToUtf16(name);
    if (Platform::WildcardMatch(wildcard, wide)) names.emplace_back(name, std::move(wide));
  }
  // Pairs compare by host name first, in byte order, so "B.TXT" comes before "a.txt".
  std::sort(names.begin(), names.end());
  std::vector<WIN32_FIND_DATAW> entries;
  entries.reserve(names.size());
  // The descriptor belongs to dir, so the entries must be filled before closedir.
  const int dirFd = dirfd(dir);
  for (const auto& [name, wide] : names) {
    WIN32_FIND_DATAW entry;
    if (Platform::FillEntry(dirFd, name, wide, &entry)) entries.push_back(entry);
  }
  closedir(dir);
  // This also covers matches that FillEntry dropped. From here on the list has an entry, so the
  // first Next succeeds.
  if (entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<Platform::CFindObject>(std::move(entries));
  find->Next(data);
  HANDLE handle = Platform::InsertHandle(find);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
  // The shared pointer keeps the list alive during Next even if another thread closes the handle.
  std::shared_ptr<Platform::CFindObject> object = Platform::LookupHandleAs<Platform::CFindObject>(find);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!object->Next(data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  // CloseHandle takes handles of any kind, so the kind is checked first; a file handle passed here
  // stays open.
  if (!Platform::LookupHandleAs<Platform::CFindObject>(find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(find);
}

}  // extern "C"
