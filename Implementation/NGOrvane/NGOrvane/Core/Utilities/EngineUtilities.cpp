// File, folder, registry and process utilities shared by the engine and its companion
// programs: folder tests and creation, the program folder, two registry readers, the
// control-application switch, the configuration-files test, the executable name of a
// process and a short hexadecimal parser.
#include "EngineUtilities.h"

#include <algorithm>
#include <memory>
#include <new>

#include "EngineLog.h"
#include "FileNames.h"
#include "Files/PlatformFiles.h"
#include "ModuleDescriptor.h"
#include "Modules/PlatformModules.h"
#include "Process/PlatformProcess.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "Text/PlatformText.h"

namespace {

constexpr const WCHAR* kShellFoldersKey = u"System\\Explorer\\Shell Folders";
using RegistryNames::kApplicationsKey;
using RegistryNames::kPlugInsKey;

// Closes a registry key on every path.
class CRegKey {
public:
  CRegKey() = default;
  ~CRegKey() {
    if (m_key != nullptr) RegCloseKey(m_key);
  }
  CRegKey(const CRegKey&) = delete;
  CRegKey& operator=(const CRegKey&) = delete;

  bool Open(HKEY root, const WCHAR* subKey) {
    return RegOpenKeyExW(root, subKey, 0, KEY_READ, &m_key) == static_cast<LONG>(ERROR_SUCCESS);
  }
  HKEY Get() const { return m_key; }

private:
  HKEY m_key = nullptr;
};

bool Succeeded(LONG result) { return result == static_cast<LONG>(ERROR_SUCCESS); }

}  // namespace

bool FileExists(const WCHAR* path) {
  if (path == nullptr) return false;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(path, &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

bool IsDirectory(const WCHAR* path) {
  if (path == nullptr) return false;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(path, &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool EnsureDirectory(const WCHAR* path) {
  if (IsDirectory(path)) return true;
  return CreateDirectoryW(path, nullptr) != FALSE;
}

void CreateDirectoryChain(WCHAR* filePath) {
  if (filePath == nullptr) return;
  const size_t length = static_cast<size_t>(lstrlenW(filePath));
  // Walk up from the last backslash to the deepest folder that exists.
  size_t existing = length;  // position of the backslash that ends the existing prefix
  for (size_t i = length; i-- > 0;) {
    if (filePath[i] != u'\\') continue;
    filePath[i] = 0;
    const bool found = i > 0 && IsDirectory(filePath);
    filePath[i] = u'\\';
    if (found) {
      existing = i;
      break;
    }
  }
  if (existing == length) return;  // no folder on the way exists: create nothing
  // Create each folder below it; the last component is the file name.
  for (size_t i = existing + 1; i < length; ++i) {
    if (filePath[i] != u'\\') continue;
    filePath[i] = 0;
    CreateDirectoryW(filePath, nullptr);
    filePath[i] = u'\\';
  }
}

bool GetAppPath(const WCHAR* suffix, WCHAR* buffer, size_t bufferChars) {
  if (buffer == nullptr || bufferChars == 0) return false;
  const size_t limit = std::min<size_t>(bufferChars, MAX_PATH);
  const DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(limit));
  if (length == 0 || length >= limit) {
    // Unknown, or cut to fit: a cut path names the wrong folder.
    buffer[0] = 0;
    return false;
  }
  size_t slash = length;
  while (slash > 0 && buffer[slash - 1] != u'\\') --slash;
  if (slash == 0) return false;
  buffer[slash - 1] = 0;
  const size_t folder = slash - 1;
  const size_t extra = suffix != nullptr ? static_cast<size_t>(lstrlenW(suffix)) : 0;
  if (folder + extra >= limit) return false;
  if (suffix != nullptr) lstrcatW(buffer, suffix);
  return true;
}

bool GetShellFolder(const WCHAR* valueName, WCHAR* buffer, uint32_t bufferBytes) {
  // Room for at least the terminator.
  if (valueName == nullptr || buffer == nullptr || bufferBytes < sizeof(WCHAR)) return false;
  CRegKey key;
  if (!key.Open(HKEY_LOCAL_MACHINE, kShellFoldersKey)) return false;
  DWORD size = 0;
  if (!Succeeded(RegQueryValueExW(key.Get(), valueName, nullptr, nullptr, nullptr, &size)) || size >= bufferBytes) {
    return false;
  }
  DWORD read = size;
  if (!Succeeded(RegQueryValueExW(key.Get(), valueName, nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &read))) {
    buffer[0] = 0;
    return false;
  }
  // A value stored without its terminator still ends inside the buffer.
  const size_t capacity = bufferBytes / sizeof(WCHAR);
  buffer[std::min<size_t>(read / sizeof(WCHAR), capacity - 1)] = 0;
  return true;
}

bool GetPlugInRegistryValue(const WCHAR* valueName, WCHAR* buffer, uint32_t bufferBytes) {
  if (valueName == nullptr || buffer == nullptr || bufferBytes == 0) return false;
  CRegKey key;
  if (!key.Open(HKEY_LOCAL_MACHINE, kPlugInsKey)) return false;
  DWORD size = 0;
  if (!Succeeded(RegQueryValueExW(key.Get(), valueName, nullptr, nullptr, nullptr, &size)) || size == 0 ||
      size > bufferBytes) {
    return false;
  }
  const size_t units = (size + 1) / sizeof(WCHAR);
  std::unique_ptr<WCHAR[]> block(new (std::nothrow) WCHAR[units + 1]());
  if (!block) return false;
  DWORD read = size;
  if (!Succeeded(
          RegQueryValueExW(key.Get(), valueName, nullptr, nullptr, reinterpret_cast<LPBYTE>(block.get()), &read))) {
    return false;
  }
  // The text up to its terminator; a value without one must leave room for it.
  const size_t textLength = static_cast<size_t>(lstrlenW(block.get()));
  if (textLength >= bufferBytes / sizeof(WCHAR)) return false;
  std::copy(block.get(), block.get() + textLength, buffer);
  buffer[textLength] = 0;
  return true;
}

bool ShouldRunControlApp() {
  CRegKey key;
  if (!key.Open(HKEY_LOCAL_MACHINE, kApplicationsKey)) return true;
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD size = sizeof value;
  const bool read = Succeeded(RegQueryValueExW(key.Get(), RegistryNames::kDontRunControlAppValue, nullptr, &type,
                                               reinterpret_cast<LPBYTE>(&value), &size)) &&
                    type == REG_DWORD && size == sizeof value;
  return !(read && value == 1);
}

bool ConfigFilesPresent() {
  const WCHAR* const files[] = {FileNames::kDefinitionPath, FileNames::kConfigPath, FileNames::kDefaultProfilePath};
  for (const WCHAR* file : files) {
    WCHAR path[MAX_PATH];
    if (!GetAppPath(file, path) || !FileExists(path)) return false;
  }
  return true;
}

bool GetProcessNameById(DWORD processId, WCHAR* buffer, size_t bufferChars) {
  if (buffer == nullptr || bufferChars == 0) return false;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPNOHEAPS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    EngineLog(LogError, u"Config: Cannot create the process Snapshot. Error Code = %d.",
              static_cast<int>(GetLastError()));
    return false;
  }
  bool found = false;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more != FALSE; more = Process32Next(snapshot, &entry)) {
    if (entry.th32ProcessID == processId) {
      StringCchCopyW(buffer, std::min<size_t>(bufferChars, MAX_PATH), entry.szExeFile);
      found = true;
      break;
    }
  }
  CloseToolhelp32Snapshot(snapshot);
  return found;
}

uint16_t HexToNumber(const WCHAR* text) {
  if (text == nullptr) return 0;
  uint16_t value = 0;
  for (int i = 0; i < 4 && text[i] != 0; ++i) {
    // The low 8 bits of each character decide, as the device reads them.
    const auto c = static_cast<char>(static_cast<uint8_t>(text[i] & 0xFF));
    uint16_t digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint16_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<uint16_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint16_t>(c - 'a' + 10);
    value = static_cast<uint16_t>((value << 4) + digit);
  }
  return value;
}
