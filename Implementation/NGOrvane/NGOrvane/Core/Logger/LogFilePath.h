// The file paths of the engine log: a folder setting (LogPath or TempPath) plus a
// file name, with the folders on the way created, and the fallback paths the logger
// uses when a folder setting gives no path.
#pragma once

#include "Base/PlatformTypes.h"
#include "FileNames.h"

// The log files' names: the log and its rotated copy in the same folder.
inline constexpr const WCHAR* kLogFileName = FileNames::kLogFile;
inline constexpr const WCHAR* kLogBackupFileName = FileNames::kLogBackupFile;

// Builds "\<folder>\<file name>" from a folder setting: blanks around the folder, a
// doubled leading backslash and trailing backslashes are dropped; every folder on the
// path that is missing is created. False (path undefined) for an empty folder, a
// folder and name of 127 characters or more together, or a folder that cannot be
// created.
bool BuildLogFilePath(const WCHAR* folder, const WCHAR* fileName, WCHAR (&path)[MAX_PATH]);

// The path in the keeping folder LogPath; "\\" + name when it cannot be built.
void LogPathFile(const WCHAR* logPath, const WCHAR* fileName, WCHAR (&path)[MAX_PATH]);
// The path in the working folder TempPath; "\Temp\" + name when it cannot be built.
void TempPathFile(const WCHAR* tempPath, const WCHAR* fileName, WCHAR (&path)[MAX_PATH]);
