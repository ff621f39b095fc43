// Building the logger's settings from the defaults, the registry and the Log element.
#include "LogSettings.h"

#include <algorithm>

#include "CXmlNode.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "Text/PlatformText.h"
#include "XmlHandle.h"

namespace {

using RegistryNames::kLogKey;
constexpr const WCHAR* kDefaultLogPath = u"\\";
constexpr const WCHAR* kDefaultTempPath = u"\\Temp";
constexpr int32_t kMinXmlLogSize = 10000;
constexpr int32_t kMaxXmlLogSize = 1000000;
// One byte less than a WCHAR[MAX_PATH] buffer holds (260 units, 520 bytes), so an accepted value
// fits the buffer in ReadPath.
constexpr DWORD kMaxRegistryPathBytes = 519;
// GetValueW counts its size in bytes: a 260-unit buffer passed as 260 reads values of
// at most 129 UTF-8 bytes.
constexpr uint32_t kXmlPathBufferSize = MAX_PATH;

// Writes value only on success, so a missing entry, another type or a wrong size leaves the
// caller's number alone.
bool ReadDword(HKEY key, const WCHAR* name, DWORD& value) {
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof data;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof data)
    return false;
  value = data;
  return true;
}

// Asks for type and size first, then for the data. A value that is missing, not a string, empty or
// too long leaves path as it was; only a failure of the second query, after the first succeeded,
// puts in defaultPath.
void ReadPath(HKEY key, const WCHAR* name, WCHAR (&path)[MAX_PATH], const WCHAR* defaultPath) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return;
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || size < 1 || size > kMaxRegistryPathBytes) return;
  WCHAR buffer[MAX_PATH] = {};
  DWORD read = sizeof buffer;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &read) != ERROR_SUCCESS) {
    StringCchCopyW(path, MAX_PATH, defaultPath);
    return;
  }
  // A value stored without its terminator still ends inside the buffer.
  buffer[std::min<DWORD>(read / DWORD{sizeof(WCHAR)}, MAX_PATH - 1)] = 0;
  StringCchCopyW(path, MAX_PATH, buffer);
}

// An absent element keeps the path already set, while one that is present but yields no text
// through GetValueW resets it to defaultPath.
void ReadElementPath(CXmlNode* element, const char* name, WCHAR (&path)[MAX_PATH], const WCHAR* defaultPath) {
  const CXmlHandle child(element->CreateHandle());
  if (!child || !element->FindChild(child.get(), name)) return;
  WCHAR buffer[MAX_PATH] = {};
  if (child->GetValueW(buffer, kXmlPathBufferSize) == 0) {
    StringCchCopyW(path, MAX_PATH, defaultPath);
    return;
  }
  StringCchCopyW(path, MAX_PATH, buffer);
}

}  // namespace

// Overwrites only the settings the registry supplies, so the caller must fill in the struct first.
// Numbers are taken as stored; the limits in ReadLogElement are not applied here.
void ReadLogRegistry(LogSettings& settings) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLogKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD value = 0;
  if (ReadDword(key, RegistryNames::kLogSizeValue, value)) settings.LogSize = value;
  if (ReadDword(key, RegistryNames::kLogLevelValue, value)) settings.LogLevel = static_cast<int32_t>(value);
  ReadPath(key, RegistryNames::kLogPathValue, settings.LogPath, kDefaultLogPath);
  ReadPath(key, RegistryNames::kTempPathValue, settings.TempPath, kDefaultTempPath);
  RegCloseKey(key);
}

void ReadLogElement(LogSettings& settings, CXmlNode* element) {
  if (element == nullptr) return;
  const CXmlHandle child(element->CreateHandle());
  if (!child) return;
  // The clamp works on the signed value before the cast, so -5 becomes 10000 instead of a huge
  // unsigned size, and 2000000 becomes 1000000.
  if (element->FindChild(child.get(), "LogSize"))
    settings.LogSize = static_cast<uint32_t>(std::clamp(child->GetValueInt(), kMinXmlLogSize, kMaxXmlLogSize));
  ReadElementPath(element, "LogPath", settings.LogPath, kDefaultLogPath);
  ReadElementPath(element, "TempPath", settings.TempPath, kDefaultTempPath);
  if (element->FindChild(child.get(), "LogLevel")) {
    const int32_t level = child->GetValueInt();
    // A level outside 1 to 4 becomes 1, not the nearest bound: 9 gives 1, not 4.
    settings.LogLevel = level < 1 || level > 4 ? 1 : level;
  }
}

// Paths are compared as text without regard to case: "\Temp" equals "\TEMP", but "\Temp\" counts
// as a change.
bool SameLogSettings(const LogSettings& a, const LogSettings& b) {
  return a.LogSize == b.LogSize && a.LogLevel == b.LogLevel && lstrcmpiW(a.LogPath, b.LogPath) == 0 &&
         lstrcmpiW(a.TempPath, b.TempPath) == 0;
}
