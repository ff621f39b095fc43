// The module functions of the platform: LoadLibraryW and its search, FreeLibrary,
// GetProcAddressW, GetModuleHandleW, GetModuleFileNameW, and the program's device path.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "Files/PlatformFiles.h"
#include "Kernel/KernelHooks.h"
#include "Modules/CModuleTable.h"
#include "Modules/PlatformModules.h"
#include "Process/ProcessHooks.h"
#include "Text/PlatformText.h"

namespace {

using Platform::Modules::CModuleTable;
using Platform::Modules::DeviceLeaf;

// Resolves device names to host files and module handles to device paths, while CModuleTable does
// the loading, counting and symbol lookup. LoadLibraryW gets a host file from FindLibrary and
// hands it to the table, whose handle the other calls then take. ProgramDevicePath feeds both the
// library search and the name queries; it reads the override first, which is the one piece of
// state kept here and has its own lock.
struct ProgramOverride {
  std::mutex lock;
  std::u16string devicePath;
};

ProgramOverride& Override() {
  // Never deleted, so no static destructor can remove the lock or the string while late callers
  // still ask for the program's path.
  static ProgramOverride* value = new ProgramOverride;  // read during exit too
  return *value;
}

bool IsRegularFile(const std::string& host) {
  struct stat info {};
  return !host.empty() && stat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The host file of a library: a device path as it stands; a bare name among the loaded
// libraries, in the program's folder, then in \Windows. Empty when there is none.
std::string FindLibrary(const std::u16string& name) {
  // A separator of either kind makes the name a path, and a path that names no regular file is not
  // searched for elsewhere.
  if (name.find_first_of(u"\\/") != std::u16string::npos) {
    std::string host = Platform::DevicePathToHost(name.c_str());
    return IsRegularFile(host) ? host : std::string();
  }
  // Loaded libraries come before the folders, so a bare name gives the library already in use even
  // if another file of that name would now be found first.
  std::string loaded = CModuleTable::Instance().LoadedHostPath(name);
  if (!loaded.empty()) return loaded;
  std::vector<std::u16string> folders;
  const std::u16string program = Platform::ProgramDevicePath();
  // Cuts at the last backslash: "\Program Files\Orvane\X.exe" gives "\Program Files\Orvane".
  // Without a program path only \Windows is searched.
  if (!program.empty()) folders.push_back(program.substr(0, program.find_last_of(u'\\')));
  folders.emplace_back(u"\\Windows");
  for (const std::u16string& folder : folders) {
    std::string host = Platform::DevicePathToHost((folder + u"\\" + name).c_str());
    if (IsRegularFile(host)) return host;
  }
  return {};
}

// The size must be at least 1, as size - 1 would wrap at 0; GetModuleFileNameW answers 0 itself.
// The terminator needs a unit too, so a path of 36 units fits in 37 but is cut to 35 in 36.
DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size) {
  if (text.size() < size) {
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
  }
  text.copy(buffer, size - 1);
  buffer[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

// The device path of the program of a device process given by a process handle or
// by its identifier; empty when there is no such process on the device.
std::u16string ProcessProgramPath(HMODULE value) {
  const uintptr_t raw = reinterpret_cast<uintptr_t>(value);
  // Larger values cannot be process identifiers, and the cast below would cut them down to the
  // number of some unrelated process.
  if (raw == 0 || raw > UINT32_MAX) return {};
  DWORD pid = 0;
  // The value is tried as a process handle first and read as an identifier only when that fails.
  if (!Platform::QueryProcessObject(value, &pid, nullptr)) pid = static_cast<DWORD>(raw);
  // The own process goes through ProgramDevicePath so that a path set with SetProgramDevicePath
  // counts here too.
  if (pid == static_cast<DWORD>(getpid())) return Platform::ProgramDevicePath();
  const std::optional<Platform::Process::DeviceProcess> process = Platform::Process::FindProcess(pid);
  return process ? process->devicePath : std::u16string();
}

}  // namespace

namespace Platform {

std::u16string ProgramDevicePath() {
  {
    ProgramOverride& value = Override();
    std::lock_guard<std::mutex> guard(value.lock);
    if (!value.devicePath.empty()) return value.devicePath;
  }
  char host[PATH_MAX];
  // readlink writes no terminator, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", host, sizeof(host) - 1);
  if (length <= 0) return {};
  return HostPathToDevice(std::string(host, static_cast<size_t>(length)));
}

void SetProgramDevicePath(std::u16string devicePath) {
  ProgramOverride& value = Override();
  std::lock_guard<std::mutex> guard(value.lock);
  value.devicePath = std::move(devicePath);
}

}  // namespace Platform

extern "C" {

HMODULE LoadLibraryW(LPCWSTR fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string host = fileName[0] != 0 ? FindLibrary(fileName) : std::string();
  if (host.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return CModuleTable::Instance().Load(host);
}

BOOL FreeLibrary(HMODULE module) { return CModuleTable::Instance().Free(module); }

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  // Values below 0x10000 are ordinals, which the device's libraries do not offer here.
  if (procName == nullptr || reinterpret_cast<uintptr_t>(procName) < 0x10000) {
    // Null also lies below 0x10000, so the one test catches both and the error tells them apart.
    SetLastError(procName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return CModuleTable::Instance().Symbol(module, procName);
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName) {
  if (procName == nullptr || reinterpret_cast<uintptr_t>(procName) < 0x10000) {
    SetLastError(procName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  const std::string name = Platform::ToUtf8(procName);
  return CModuleTable::Instance().Symbol(module, name.c_str());
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (moduleName == nullptr) return CModuleTable::Program();
  const std::u16string_view name(moduleName);
  if (HMODULE module = CModuleTable::Instance().Find(name)) return module;
  const std::u16string program = Platform::ProgramDevicePath();
  // A path is compared with the program's whole device path, a bare name with its last part only.
  const bool path = name.find_first_of(u"\\/") != std::u16string_view::npos;
  if (!program.empty() && Platform::CompareNoCase(path ? std::u16string_view(program) : DeviceLeaf(program), name) == 0)
    return CModuleTable::Program();
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  if (fileName == nullptr && size != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string path;
  if (module == nullptr || module == CModuleTable::Program()) {
    path = Platform::ProgramDevicePath();
    if (path.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return 0;
    }
  } else if (std::optional<std::u16string> library = CModuleTable::Instance().DevicePathOf(module)) {
    path = std::move(*library);
  } else {
    path = ProcessProgramPath(module);
    if (path.empty()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
  }
  // Checked after the lookup, so an unknown module gives ERROR_MOD_NOT_FOUND even when the size is
  // 0.
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return CopyOut(path, fileName, size);
}

}  // extern "C"
