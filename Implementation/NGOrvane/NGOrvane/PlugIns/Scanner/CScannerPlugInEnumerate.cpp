// CScannerPlugIn: finding the scanners the scanner library reports, telling their
// kind (built-in, wireless, USB, other attached) from the find record or the friendly
// name, and ordering them: "SCN<number>:" names first by number, the others after.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CScannerDevice.h"
#include "CScannerPlugIn.h"
#include "ModuleDescriptor.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "Text/PlatformText.h"
#include "Time/PlatformTime.h"

namespace {

using RegistryNames::kScannerKey;
using RegistryNames::kSpecialModelsValue;

// More scanners than packets can number are not taken (the Device byte).
constexpr size_t kMaxScanners = 256;

uint32_t ReadWord(const std::vector<uint8_t>& record, size_t offset) {
  uint32_t value = 0;
  if (offset + sizeof value <= record.size()) std::memcpy(&value, record.data() + offset, sizeof value);
  return value;
}

void WriteWord(std::vector<uint8_t>& record, size_t offset, uint32_t value) {
  std::memcpy(record.data() + offset, &value, sizeof value);
}

// Clears the record and sets its size words for a Get call.
void PrepareFindRecord(std::vector<uint8_t>& record) {
  std::fill(record.begin(), record.end(), uint8_t{0});
  WriteWord(record, SCAN_OFFSET_ALLOCATED, SCAN_FIND_RECORD_SIZE);
  WriteWord(record, SCAN_OFFSET_USED, 8);
}

// A UTF-16 text field of the record, cut at its last unit whatever the library wrote.
std::u16string ReadText(const std::vector<uint8_t>& record, size_t offset, size_t units) {
  std::u16string text(units, u'\0');
  std::memcpy(text.data(), record.data() + offset, units * sizeof(char16_t));
  text.resize(units - 1);
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

std::u16string ToLower(std::u16string text) {
  for (char16_t& c : text) c = CharLowerW1(c);
  return text;
}

std::u16string ToUpper(std::u16string text) {
  for (char16_t& c : text) c = CharUpperW1(c);
  return text;
}

bool Contains(const std::u16string& text, const char16_t* part) { return text.find(part) != std::u16string::npos; }

// "SCN<number>:" names: true with the number between "SCN" and the last character.
bool ScnNumber(LPCWSTR name, int32_t* number) {
  const int length = lstrlenW(name);
  if (length < 4 || StrCmpNIW(name, u"SCN", 3) != 0) return false;
  const std::u16string digits(name + 3, static_cast<size_t>(length - 4));
  *number = wtolW(digits.c_str());
  return true;
}

std::u16string Trim(const std::u16string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
  while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

// A vehicle-mounted model and three model families of the maker.
const char16_t* CScannerPlugIn::DefaultSpecialModels() { return u"HBV410;HB41;HB62;HB85"; }

std::vector<std::u16string> CScannerPlugIn::SpecialModelNames() {
  std::u16string list = DefaultSpecialModels();
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kScannerKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    WCHAR value[512] = {};
    DWORD type = 0;
    DWORD size = sizeof value - sizeof(WCHAR);
    if (RegQueryValueExW(key, kSpecialModelsValue, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
      list = value;
    }
    RegCloseKey(key);
  }
  std::vector<std::u16string> names;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find_first_of(u";,", start);
    if (end == std::u16string::npos) end = list.size();
    std::u16string name = ToUpper(Trim(list.substr(start, end - start)));
    if (!name.empty()) names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

bool CScannerPlugIn::IsSpecialModel() const {
  WCHAR oem[MAX_PATH] = {};
  if (!SystemParametersInfoW(SPI_GETOEMINFO, sizeof oem, oem, 0)) return false;
  oem[MAX_PATH - 1] = 0;
  const std::u16string text = ToUpper(oem);
  for (const std::u16string& name : SpecialModelNames()) {
    if (Contains(text, name.c_str())) return true;
  }
  return false;
}

void CScannerPlugIn::InsertScanner(CScannerDevice* device) {
  int32_t number = 0;
  if (!ScnNumber(device->GetName(), &number)) {
    m_scanners.push_back(device);
    return;
  }
  for (auto it = m_scanners.begin(); it != m_scanners.end(); ++it) {
    int32_t other = 0;
    if (!ScnNumber((*it)->GetName(), &other) || other > number) {
      m_scanners.insert(it, device);
      return;
    }
  }
  m_scanners.push_back(device);
}

void CScannerPlugIn::EnumerateScanners() {
  // A first-available thread left from an earlier list (it ends at once on an empty
  // list) must not look at the list while it is rebuilt.
  StopFirstAvailableThread(false);
  m_library.Load();
  DeleteScanners(true);

  std::vector<uint8_t> record(SCAN_FIND_RECORD_SIZE);
  PrepareFindRecord(record);
  SCAN_FIND_HANDLE find = 0;
  DWORD result = m_library.CallFindFirst(record.data(), &find);

  const bool special = IsSpecialModel();
  m_builtInPresent = !special;

  while (result == 0 && m_scanners.size() < kMaxScanners) {
    const uint32_t used = ReadWord(record, SCAN_OFFSET_USED);
    const std::u16string name = ReadText(record, SCAN_FIND_OFFSET_NAME, SCAN_FIND_NAME_UNITS);
    const std::u16string friendlyName = ReadText(record, SCAN_FIND_OFFSET_FRIENDLY_NAME, SCAN_FIND_FRIENDLY_NAME_UNITS);

    CScannerDevice* device = new (std::nothrow) CScannerDevice();
    if (device == nullptr) break;
    device->Initialize(name.c_str(), friendlyName.c_str());
    device->SetEnabled(lstrcmpiW(name.c_str(), u"SCN1:") == 0);

    bool wireless = false;
    bool external = false;
    bool usb = false;
    if (used < SCAN_FIND_OFFSET_KIND + 4) {
      const std::u16string lower = ToLower(friendlyName);
      if (Contains(lower, u"bluetooth") || Contains(lower, u"wireless")) {
        wireless = external = true;
      } else if (special && Contains(lower, u"ssi")) {
        external = true;
      } else if (Contains(lower, u"usb")) {
        usb = external = true;
      } else {
        m_builtInPresent = true;
      }
    } else {
      const uint32_t kind = ReadWord(record, SCAN_FIND_OFFSET_KIND);
      if ((kind & SCAN_KIND_BUILT_IN) != 0) m_builtInPresent = true;
      if ((kind & SCAN_KIND_WIRELESS) != 0) {
        wireless = external = true;
      } else if (special) {
        external = true;
      }
    }
    device->SetWireless(wireless);
    device->SetExternal(external);
    device->SetUsb(usb);

    LogFormat(LogMessage, u"Scanner Device Found : %s", name.c_str());
    InsertScanner(device);

    PrepareFindRecord(record);
    result = m_library.CallFindNext(record.data(), find);
  }
  if (find != 0) m_library.CallFindClose(find);

  for (size_t i = 0; i < m_scanners.size(); ++i) m_scanners[i]->SetId(static_cast<uint32_t>(i));
}
