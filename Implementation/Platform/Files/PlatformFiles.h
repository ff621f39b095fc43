// Files of the virtual device: device paths and the file functions of the platform.
//
// A device path is UTF-16 with backslashes, rooted at "\" ("\Temp\OVLog.txt"). It maps
// to a host path below the device root; each component matches an existing host entry
// without regard to case, and a component that does not exist yet keeps its spelling.
// The device root comes from ORVANE_DEVICE_ROOT, else from the nearest folder above the
// running program that holds the marker file ".orvane-device".
//
// A path without a leading backslash is taken from the root too; '/' separates like
// '\'; "." and ".." are resolved on the text and a ".." above the root makes the path
// invalid (ERROR_INVALID_NAME). Share modes hold across the device's processes
// (ERROR_SHARING_VIOLATION), and DeleteFileW and MoveFileW fail the same way on a file
// that an open handle does not share for deleting. A file without write permission
// is FILE_ATTRIBUTE_READONLY and refuses writers and deletion even for root. Files and
// folders that these functions create are their owner's only (0600, 0700) whatever the
// umask.
// FindFirstFileW lists one folder in name order and never shows the device's own
// housekeeping entries at its root (".device", ".orvane-device").
#pragma once

#include <optional>
#include <string>

#include "Base/PlatformTypes.h"

// Access, sharing, creation and attribute values as the platform defines them.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

// Error codes of the file functions beyond those every area uses.
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
inline constexpr DWORD ERROR_DIRECTORY = 267;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[MAX_PATH];
};

struct SECURITY_ATTRIBUTES;
struct OVERLAPPED;

extern "C" {
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, OVERLAPPED* overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod);
DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
BOOL CloseHandle(HANDLE object);  // any handle of the platform (Base/Handles.cpp)

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

BOOL CreateDirectoryW(LPCWSTR path, SECURITY_ATTRIBUTES* security);
BOOL RemoveDirectoryW(LPCWSTR path);
BOOL DeleteFileW(LPCWSTR path);
BOOL MoveFileW(LPCWSTR existing, LPCWSTR target);  // fails with ERROR_ALREADY_EXISTS when target exists
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists);
DWORD GetFileAttributesW(LPCWSTR path);
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);

// A file written whole or not at all. BeginAtomicFileW creates a temporary file in
// the target's folder and returns a handle for WriteFile. CommitAtomicFile flushes it
// and renames it over the target, but only when every write on the handle succeeded;
// otherwise it removes the temporary file, leaves the target as it was and fails. Both
// fail with ERROR_SHARING_VIOLATION, as an open of the target for writing without
// sharing would, while a handle that reads or writes the target is open.
// AbortAtomicFile removes the temporary file. Both close the handle; CloseHandle
// before a commit aborts. The temporary file is ".<name>.<pid>.<start>.XXXXXX.tmp" in
// the target's folder, with the writer's process id and start time; a writer removes
// the temporaries of its target that writers which have ended left behind. A committed file keeps the target's permissions, a new one is the owner's
// only (0600). CopyFileW writes its copy the same way.
HANDLE BeginAtomicFileW(LPCWSTR targetPath);
BOOL CommitAtomicFile(HANDLE file);
void AbortAtomicFile(HANDLE file);
}

namespace Platform {

// The device root as a host path without a trailing slash, or nullopt when none is set
// up (no ORVANE_DEVICE_ROOT and no marker file above the program).
std::optional<std::string> DeviceRoot();

// For programs: the device root, or a clear message on standard error and exit(1).
std::string RequireDeviceRoot();

// Host path for a device path (see the header comment). Empty when there is no device
// root or the path is null, empty or leads above the root.
std::string DevicePathToHost(LPCWSTR devicePath);

// Device path for a host path below the device root; empty when it lies outside.
std::u16string HostPathToDevice(const std::string& hostPath);

// Writes data to a device path whole or not at all (BeginAtomicFileW and CommitAtomicFile).
BOOL WriteWholeFile(LPCWSTR devicePath, const void* data, size_t size);

}  // namespace Platform
