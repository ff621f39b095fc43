// The configuration's registry settings: small readers over HKLM keys that answer the
// default when a value is missing, unreadable or too long. Nothing is logged.
#include "ConfigSettings.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>

#include "EngineUtilities.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "Text/PlatformText.h"

namespace ConfigSettings {
namespace {

using RegistryNames::kAutoProfileSwitchingKey;
using RegistryNames::kCaptureModeKey;
using RegistryNames::kConfigKey;
using RegistryNames::kDesktopAutoStartKey;
using RegistryNames::kProfileKey;
using RegistryNames::kProfilesKey;
constexpr const WCHAR* kCameraKey = u"System\\Pictures\\Camera\\OEM";

bool Succeeded(LONG result) { return result == static_cast<LONG>(ERROR_SUCCESS); }

// A number value read into four bytes whatever its stored type.
bool ReadNumber(const WCHAR* subKey, const WCHAR* valueName, DWORD& value) {
  HKEY key = nullptr;
  if (!Succeeded(RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, &key))) return false;
  // Zeroed because a stored value shorter than four bytes fills just the first ones. A longer
  // value does not fit, the query fails and the caller gets false.
  DWORD data = 0;
  DWORD size = sizeof data;
  const bool read =
      Succeeded(RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<LPBYTE>(&data), &size));
  RegCloseKey(key);
  // The caller's variable changes on success alone, so a default placed there beforehand survives
  // a failed read.
  if (read) value = data;
  return read;
}

// A text value: its stored size first (0 counts as absent, above maxBytes as too long),
// then the text up to its terminator.
bool ReadText(const WCHAR* subKey, const WCHAR* valueName, DWORD maxBytes, std::u16string& text) {
  HKEY key = nullptr;
  if (!Succeeded(RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, &key))) return false;
  DWORD size = 0;
  bool ok =
      Succeeded(RegQueryValueExW(key, valueName, nullptr, nullptr, nullptr, &size)) && size > 0 && size <= maxBytes;
  if (ok) {
    // The block is zeroed and has spare characters, so the text is terminated even if the stored
    // data has no terminator or an odd size. For 7 bytes it holds 3 + 2 = 5 characters: the data
    // reaches into the fourth and the fifth stays zero.
    std::unique_ptr<WCHAR[]> block(new (std::nothrow) WCHAR[size / sizeof(WCHAR) + 2]());
    DWORD read = size;
    ok = block &&
         Succeeded(RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<LPBYTE>(block.get()), &read));
    if (ok) text.assign(block.get(), static_cast<size_t>(lstrlenW(block.get())));
  }
  RegCloseKey(key);
  return ok;
}

// A stored 0 is what hides the item. A missing or unreadable value, like any other number, leaves
// it visible.
bool IsHidden(const WCHAR* subKey, const WCHAR* valueName) {
  DWORD value = 1;
  return ReadNumber(subKey, valueName, value) && value == 0;
}

// Copies the whole text or nothing: a buffer of 10 characters takes at most 9, and a refused text
// leaves the buffer as it was.
bool Copy(const std::u16string& text, WCHAR* buffer, size_t bufferChars) {
  if (buffer == nullptr || bufferChars == 0 || text.size() >= bufferChars) return false;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return true;
}

}  // namespace

bool ReadStoredConfigFolder(WCHAR* buffer, size_t bufferChars) {
  if (buffer == nullptr || bufferChars == 0) return false;
  buffer[0] = 0;
  std::u16string text;
  // The limit is in bytes: 517 bytes hold 258 whole characters, including any stored terminator.
  if (!ReadText(kConfigKey, u"Default", 517, text)) return false;
  if (text.size() >= MAX_PATH) text.resize(MAX_PATH - 1);
  // One trailing backslash is removed, so a caller can append a path that begins with its own. A
  // value of just "\" becomes empty and is answered as missing.
  if (!text.empty() && text.back() == u'\\') text.pop_back();
  if (text.empty() || !Copy(text, buffer, bufferChars)) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

void ReadDefaultPlugInId(const WCHAR* valueName, const WCHAR* fallback, WCHAR* buffer, size_t bufferChars) {
  if (buffer == nullptr || bufferChars == 0) return;
  WCHAR value[12] = {};
  // The size passed here is in bytes (12 characters, 24 bytes), whereas StringCchCopyW counts
  // characters. An empty stored value leads to the fallback just like a missing one.
  if (GetPlugInRegistryValue(valueName, value, sizeof value) && value[0] != 0) {
    StringCchCopyW(buffer, bufferChars, value);
  } else {
    StringCchCopyW(buffer, bufferChars, fallback);
  }
}

bool IsPicturesProfileExcluded() {
  std::u16string text;
  if (!ReadText(kProfilesKey, RegistryNames::kExcludeValue, 0xFFFFu, text)) return false;
  // The name may stand anywhere in the text, but its case and spacing must match exactly.
  return text.find(u"Pictures & Videos") != std::u16string::npos;
}

bool GetCameraApp(WCHAR* buffer, size_t bufferChars) {
  std::u16string text;
  if (!ReadText(kCameraKey, u"CameraApp", 258, text)) return false;
  const size_t slash = text.rfind(u'\\');
  // Keeps what follows the last backslash: "\Windows\camera.exe" gives "camera.exe", and a value
  // without a backslash is taken whole. When the answer is false the buffer is not written, so the
  // caller must not read it.
  const std::u16string name = slash == std::u16string::npos ? text : text.substr(slash + 1);
  if (name.size() > MAX_PATH) return false;
  return Copy(name, buffer, bufferChars);
}

bool IsCaptureModeHidden() { return IsHidden(kCaptureModeKey, u"Visible"); }
bool IsDesktopAutoStartHidden() { return IsHidden(kDesktopAutoStartKey, u"Visible"); }
bool IsAutoProfileSwitchingHidden() { return IsHidden(kAutoProfileSwitchingKey, u"Visible"); }
bool AreApplicationsHidden() { return IsHidden(kProfileKey, u"Applications"); }

uint32_t GetCaptureModeDefault() {
  DWORD value = 0;
  // Off unless exactly 1 is stored; a 2 also gives 0.
  return ReadNumber(kCaptureModeKey, u"Default", value) && value == 1 ? 1u : 0u;
}

uint32_t GetDesktopAutoStartDefault() {
  DWORD value = 1;
  // The reverse of the capture mode rule: on unless exactly 0 is stored, so a 2 or a missing value
  // gives 1.
  return ReadNumber(kDesktopAutoStartKey, u"Default", value) && value == 0 ? 0u : 1u;
}

uint32_t GetAutoProfileSwitchingDefault() {
  DWORD value = 1;
  return ReadNumber(kAutoProfileSwitchingKey, u"Default", value) && value == 0 ? 0u : 1u;
}

bool GetAutoStartAppDefault(WCHAR* buffer, size_t bufferChars) {
  std::u16string text;
  if (!ReadText(kDesktopAutoStartKey, u"AutoStartApp", 0xFFFFu, text)) return false;
  // The stored text is passed on with any folder part intact, unlike the camera application. One
  // too long for the buffer gives false instead of a shortened path.
  return Copy(text, buffer, bufferChars);
}

}  // namespace ConfigSettings
