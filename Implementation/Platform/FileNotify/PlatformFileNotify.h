// Change notification for a folder of the device, over inotify.
//
// FindFirstChangeNotificationW gives a handle that the waits (WaitForSingleObject,
// WaitForMultipleObjects) accept: it is signalled when a file of the folder changed in a
// way the filter asks for, and stays signalled until FindNextChangeNotification re-arms
// it. With FILE_NOTIFY_CHANGE_CEGETINFO the changes are also kept as records that
// CeGetFileNotificationInfo hands out, one record per call; the handle stays signalled
// while records remain, so a caller that reads one record per wake-up sees them all.
//
// What is reported (names are relative to the folder; subfolders are not watched):
//   FILE_NOTIFY_CHANGE_FILE_NAME   a file created (reported once it is first closed
//                                  after writing, as FILE_ACTION_ADDED, so that nobody
//                                  reads it half-written), deleted (REMOVED), renamed
//                                  within the folder (RENAMED_OLD_NAME, RENAMED_NEW_NAME),
//                                  moved in (ADDED) or out (REMOVED).
//   FILE_NOTIFY_CHANGE_LAST_WRITE  a file closed after writing (MODIFIED), and a file
//                                  renamed or moved into place (RENAMED_NEW_NAME, ADDED):
//                                  replacing a file by renaming a new one over it is a
//                                  write of that file.
// A file arriving by rename is reported once. A change to a file whose earlier record
// has not been read yet adds no second MODIFIED record for it.
#pragma once

#include "Base/PlatformTypes.h"

#define FILE_NOTIFY_CHANGE_FILE_NAME 0x00000001u
#define FILE_NOTIFY_CHANGE_LAST_WRITE 0x00000010u
#define FILE_NOTIFY_CHANGE_CEGETINFO 0x80000000u

#define FILE_ACTION_ADDED 1u
#define FILE_ACTION_REMOVED 2u
#define FILE_ACTION_MODIFIED 3u
#define FILE_ACTION_RENAMED_OLD_NAME 4u
#define FILE_ACTION_RENAMED_NEW_NAME 5u

// One record: FileNameLength is in bytes, without a terminator. Records start on
// 4-byte boundaries; NextEntryOffset is 0 for the last one.
struct FILE_NOTIFY_INFORMATION {
  DWORD NextEntryOffset;
  DWORD Action;
  DWORD FileNameLength;
  WCHAR FileName[1];
};

extern "C" {
// INVALID_HANDLE_VALUE on failure: ERROR_PATH_NOT_FOUND when the path is not a folder,
// ERROR_NOT_SUPPORTED for watchSubtree, ERROR_INVALID_PARAMETER for a filter without
// FILE_NAME or LAST_WRITE.
HANDLE FindFirstChangeNotificationW(LPCWSTR pathName, BOOL watchSubtree, DWORD notifyFilter);
BOOL FindNextChangeNotification(HANDLE change);
// Stops watching and closes the handle (CloseHandle does the same).
BOOL FindCloseChangeNotification(HANDLE change);
// Takes the oldest record into buffer (with a terminator after the name when there is
// room for it). *bytesReturned is 0 when no record waits; *bytesAvailable tells the
// bytes of the records still waiting afterwards. A null buffer only reports what waits.
// FALSE with ERROR_INSUFFICIENT_BUFFER when the record does not fit (it stays queued),
// ERROR_INVALID_PARAMETER when the handle was made without FILE_NOTIFY_CHANGE_CEGETINFO.
BOOL CeGetFileNotificationInfo(HANDLE change, DWORD flags, LPVOID buffer, DWORD bufferLength, LPDWORD bytesReturned,
                               LPDWORD bytesAvailable);
}
