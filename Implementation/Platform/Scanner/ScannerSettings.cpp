// The device's scanners as registry settings: reading, writing and listing their keys.
#include "Scanner/ScannerSettings.h"

#include "Registry/PlatformRegistry.h"
#include "Text/PlatformText.h"

namespace Platform::Scanner::Settings {
namespace {

// Reads and writes the scanners straight from the registry, with nothing cached between calls.
// List walks the subkeys of this key and turns each usable one into a ScannerSetup through
// ReadKey. Read searches that list without regard to case, and Write and SetNumber rely on Read to
// learn the spelling under which a scanner's key is stored.
constexpr const char16_t* kScannersKey = u"Platform\\Devices\\Scanner";

std::u16string KeyOf(std::u16string_view name) { return std::u16string(kScannersKey) + u"\\" + std::u16string(name); }

// Leaves *value untouched when the value is missing or is not a four-byte REG_DWORD, so a caller
// puts its default there first and may ignore the answer.
bool QueryNumber(HKEY key, const char16_t* valueName, DWORD* value) {
  DWORD type = 0;
  DWORD number = 0;
  DWORD size = sizeof number;
  if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof number)
    return false;
  *value = number;
  return true;
}

// Asks twice, first for type and size, then for the text. A missing value, or one that is not
// REG_SZ, reads as empty.
std::u16string QueryText(HKEY key, const char16_t* valueName) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return {};
  // One unit more than stored, so text kept without a NUL still ends in one: 8 stored bytes give 5
  // units.
  std::u16string text(size / sizeof(char16_t) + 1, u'\0');
  size = static_cast<DWORD>(text.size() * sizeof(char16_t));
  if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
    return {};
  // Cuts at the first NUL, which drops the stored terminator and the spare unit.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

bool ReadKey(HKEY parent, std::u16string_view name, ScannerSetup* setup) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, std::u16string(name).c_str(), 0, 0, &key) != ERROR_SUCCESS) return false;
  setup->name = std::u16string(name);
  setup->friendlyName = QueryText(key, u"FriendlyName");
  // hasKind keeps a missing Kind apart from a stored Kind of 0.
  setup->hasKind = QueryNumber(key, u"Kind", &setup->kind);
  if (!setup->hasKind) setup->kind = 0;
  // A key without a Present value counts as a present scanner.
  DWORD present = 1;
  QueryNumber(key, u"Present", &present);
  setup->present = present != 0;
  setup->openError = 0;
  setup->enableError = 0;
  QueryNumber(key, u"OpenError", &setup->openError);
  QueryNumber(key, u"EnableError", &setup->enableError);
  setup->recordUsed = 0;
  QueryNumber(key, u"RecordUsed", &setup->recordUsed);
  DWORD dpm = 0;
  QueryNumber(key, u"DPM", &dpm);
  setup->dpm = dpm != 0;
  RegCloseKey(key);
  return true;
}

LONG SetValue(HKEY key, const char16_t* valueName, DWORD value) {
  return RegSetValueExW(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

}  // namespace

// The limit of 11 units leaves room for the NUL in the shared table's 12-unit name. A backslash
// would address a deeper key, and an embedded NUL would cut the key name short.
bool ValidName(std::u16string_view name) {
  return !name.empty() && name.size() < 12 && name.find(u'\\') == std::u16string_view::npos &&
         name.find(u'\0') == std::u16string_view::npos;
}

std::vector<ScannerSetup> List() {
  std::vector<ScannerSetup> scanners;
  HKEY parent = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kScannersKey, 0, 0, &parent) != ERROR_SUCCESS) return scanners;
  for (DWORD index = 0;; ++index) {
    WCHAR name[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    const LONG result = RegEnumKeyExW(parent, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    // Any failure ends the walk, the normal end of the keys included; what was gathered so far is
    // returned.
    if (result != ERROR_SUCCESS) break;
    ScannerSetup setup;
    // Keys with an unusable name, or that cannot be opened, are passed over without ending the
    // walk.
    if (ValidName(std::u16string_view(name, length)) && ReadKey(parent, std::u16string_view(name, length), &setup))
      scanners.push_back(std::move(setup));
  }
  RegCloseKey(parent);
  return scanners;
}

bool Read(std::u16string_view name, ScannerSetup* setup) {
  if (!ValidName(name)) return false;
  for (ScannerSetup& scanner : List()) {
    if (Platform::CompareNoCase(scanner.name, name) == 0) {
      *setup = std::move(scanner);
      return true;
    }
  }
  return false;
}

DWORD Write(const ScannerSetup& setup) {
  if (!ValidName(setup.name)) return ERROR_INVALID_NAME;
  ScannerSetup existing;
  const std::u16string keyName = KeyOf(Read(setup.name, &existing) ? existing.name : setup.name);
  // Deleting first removes optional values the new setup leaves out: an old OpenError would
  // otherwise survive a setup whose openError is 0. The result is ignored because a new scanner
  // has no key yet.
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, keyName.c_str());
  HKEY key = nullptr;
  LONG result =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyOf(setup.name).c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
  const std::u16string& friendly = setup.friendlyName;
  // The size is in bytes and includes the NUL: "Ring" is stored as 10 bytes.
  result = RegSetValueExW(key, u"FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(friendly.c_str()),
                          static_cast<DWORD>((friendly.size() + 1) * sizeof(char16_t)));
  // From here the first failure skips the remaining values and becomes the result. Values equal to
  // what ReadKey assumes for a missing one are mostly left out.
  if (result == ERROR_SUCCESS && setup.hasKind) result = SetValue(key, u"Kind", setup.kind);
  if (result == ERROR_SUCCESS) result = SetValue(key, u"Present", setup.present ? 1 : 0);
  if (result == ERROR_SUCCESS && setup.openError != 0) result = SetValue(key, u"OpenError", setup.openError);
  if (result == ERROR_SUCCESS && setup.enableError != 0) result = SetValue(key, u"EnableError", setup.enableError);
  if (result == ERROR_SUCCESS && setup.recordUsed != 0) result = SetValue(key, u"RecordUsed", setup.recordUsed);
  if (result == ERROR_SUCCESS && setup.dpm) result = SetValue(key, u"DPM", 1);
  RegCloseKey(key);
  return static_cast<DWORD>(result);
}

// Unlike Write, this keeps the scanner's other values.
DWORD SetNumber(std::u16string_view name, const char16_t* valueName, DWORD value) {
  ScannerSetup existing;
  if (!Read(name, &existing)) return ERROR_FILE_NOT_FOUND;
  HKEY key = nullptr;
  LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyOf(existing.name).c_str(), 0, 0, &key);
  if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
  result = SetValue(key, valueName, value);
  RegCloseKey(key);
  return static_cast<DWORD>(result);
}

}  // namespace Platform::Scanner::Settings
