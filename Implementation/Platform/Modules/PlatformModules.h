// Modules of the virtual device: loading libraries by device name, their entry points,
// and the device paths of the program and its libraries.
//
// A module handle (HMODULE, HINSTANCE) stands for one loaded library of the process, or
// for the program itself (GetModuleHandleW(nullptr), which is also the instance WinMain
// receives). Loading the same library again gives the same handle and counts one more
// load; FreeLibrary undoes one load and unloads the library after the last.
//
// LoadLibraryW takes a device path ("\Program Files\Orvane\PlugIns\X.dll"), loaded
// directly, or a bare file name, looked for among the libraries already loaded, then in
// the program's folder, then in \Windows. File names match without regard to case.
// Libraries load with all their references bound at once and their symbols kept to
// themselves (RTLD_NOW | RTLD_LOCAL).
//
// A library's entry point, when it has one, is `extern "C" ORVANE_EXPORT BOOL
// DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)`. It is called with
// DLL_PROCESS_ATTACH when the library is first loaded (FALSE makes the load fail with
// ERROR_DLL_INIT_FAILED) and with DLL_PROCESS_DETACH before it is unloaded. The
// per-thread reasons are never passed.
//
// Libraries are built with hidden symbols; ORVANE_EXPORT marks the entry points that
// GetProcAddressW must find. GetProcAddressW finds only what the library itself
// exports, never a symbol of a library it depends on.
#pragma once

#include <string>

#include "Base/PlatformTypes.h"

#define ORVANE_EXPORT __attribute__((visibility("default")))

#define DLL_PROCESS_DETACH 0u
#define DLL_PROCESS_ATTACH 1u
#define DLL_THREAD_ATTACH 2u
#define DLL_THREAD_DETACH 3u

inline constexpr DWORD ERROR_DLL_INIT_FAILED = 1114;

// What GetProcAddressW returns; callers cast it to the entry's real type. It takes
// and returns nothing so that such casts are clean (-Wcast-function-type).
using FARPROC = void (*)();

extern "C" {
// Null with ERROR_MOD_NOT_FOUND when no such library exists or it cannot be loaded,
// ERROR_DLL_INIT_FAILED when its DllMain refused, ERROR_INVALID_PARAMETER for null.
HMODULE LoadLibraryW(LPCWSTR fileName);
// FALSE with ERROR_INVALID_HANDLE for a handle that LoadLibraryW did not give.
BOOL FreeLibrary(HMODULE module);
// Null with ERROR_PROC_NOT_FOUND when the library does not export the name,
// ERROR_MOD_NOT_FOUND for an unknown module handle. A null module is the program.
FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// Null: the program's instance. A name: the loaded library (or the program) of that
// file name or device path, without regard to case; null with ERROR_MOD_NOT_FOUND when
// none is loaded. The load count does not change.
HMODULE GetModuleHandleW(LPCWSTR moduleName);

// The device path of the program (module null or the program's instance), of a loaded
// library, or of the program of a device process given by its process identifier or
// a process handle. Returns the length without the terminator. When the path does not
// fit, it is cut to size-1 units and terminated, the result is size and the last error
// ERROR_INSUFFICIENT_BUFFER. 0 with ERROR_MOD_NOT_FOUND for an unknown module and
// ERROR_FILE_NOT_FOUND when the program lies outside the device.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
}

// The names the system's code uses without the W.
inline HMODULE LoadLibrary(LPCWSTR fileName) { return LoadLibraryW(fileName); }
inline HMODULE GetModuleHandle(LPCWSTR moduleName) { return GetModuleHandleW(moduleName); }
inline DWORD GetModuleFileName(HMODULE module, LPWSTR fileName, DWORD size) {
  return GetModuleFileNameW(module, fileName, size);
}
inline FARPROC GetProcAddress(HMODULE module, LPCWSTR procName) { return GetProcAddressW(module, procName); }

namespace Platform {

// The device path of the running program: the device path of its executable, or the
// one set with SetProgramDevicePath. Empty for a program outside the device.
std::u16string ProgramDevicePath();

// For test programs that run outside the device and stand in for a device program:
// from now on the process counts as the program at devicePath (its folder is searched
// by LoadLibraryW, GetModuleFileNameW gives it). An empty path undoes this.
void SetProgramDevicePath(std::u16string devicePath);

}  // namespace Platform
