// File, folder, registry and process utilities shared by the engine and its companion
// programs (OVCtlApp, OVDemo, ovhttpd): each program links its own copy (the static
// library OVEngineUtilities). Paths are device paths in UTF-16; a fixed path buffer
// holds MAX_PATH (260) characters including the terminator. Failures are reported
// only through the result; GetProcessNameById also logs through the engine log hook.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/PlatformTypes.h"

// True when FindFirstFileW finds the path (a file or a folder).
bool FileExists(const WCHAR* path);
// True when the path is found and is a folder; false for null.
bool IsDirectory(const WCHAR* path);
// True when the path is a folder already, else whether CreateDirectoryW made it.
bool EnsureDirectory(const WCHAR* path);
// Creates every missing folder on the way to a file path (never the file name itself),
// but only below a folder that exists. The text is cut and restored during the call.
void CreateDirectoryChain(WCHAR* filePath);

// The program folder (no trailing backslash) followed by suffix ("\PlugIns"). False when
// the program's path is unknown or does not fit; false too when folder and suffix would
// need MAX_PATH characters or more, with the folder alone left in the buffer.
// bufferChars beyond MAX_PATH changes nothing: paths stay below MAX_PATH.
bool GetAppPath(const WCHAR* suffix, WCHAR* buffer, size_t bufferChars = MAX_PATH);

// A string value under HKLM "System\Explorer\Shell Folders". The value's size must be
// smaller than bufferBytes; a failed read leaves the empty string.
bool GetShellFolder(const WCHAR* valueName, WCHAR* buffer, uint32_t bufferBytes);
// A string value under HKLM "Software\Halbrek\Orvane\Config\Plugins". The value (with
// its terminator) may fill bufferBytes exactly; the result always ends in a terminator.
bool GetPlugInRegistryValue(const WCHAR* valueName, WCHAR* buffer, uint32_t bufferBytes);

// False only when HKLM "Software\Halbrek\Orvane\Applications" holds the DWORD value
// "DontRunOVCtlApp" = 1.
bool ShouldRunControlApp();
// True when Config\OVConfigDfn.xml, Config\OVConfig.xml and Config\Profiles\Default.xml
// all exist in the program folder.
bool ConfigFilesPresent();

// The executable file name ("Orvane.exe") of the running process processId.
bool GetProcessNameById(DWORD processId, WCHAR* buffer, size_t bufferChars = MAX_PATH);

// Up to four hexadecimal digits; any other character counts as 0 ("G1" gives 0x01).
uint16_t HexToNumber(const WCHAR* text);
