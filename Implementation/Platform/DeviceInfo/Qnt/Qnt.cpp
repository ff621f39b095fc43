// QNTAPI32.DLL of the virtual device: the maker's QNT library, of which the system
// reads the serial number and the unique unit identifier, and with which the scanner
// input registers its windows for trigger messages (DeviceInfo/PlatformTrigger.h: the
// trigger itself is pulled by a test or the device console). The device settings
//   HKEY_LOCAL_MACHINE\Platform\DeviceInfo  "SerialNumber"  REG_SZ  "VD100-0001234"
//                                           "UniqueUnitId"  REG_SZ  "0123456789abcdef0011223344556677"
// give them (the identifier as hexadecimal digits, two per byte, at most 24 bytes);
// an empty or malformed text makes its entry fail.
#include <cstring>
#include <string>

#include "DeviceInfo/PlatformTrigger.h"
#include "DeviceInfo/Qnt/TriggerApi.h"
#include "DeviceInfo/Qnt/UnitApi.h"
#include "Modules/PlatformModules.h"
#include "Registry/PlatformRegistry.h"

namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Checks the header the caller filled: its allocated size must hold the record.
bool HeaderFits(DWORD allocated, DWORD used, size_t recordSize) {
  return allocated >= recordSize && used >= 8 && used <= allocated;
}

}  // namespace

extern "C" ORVANE_EXPORT DWORD QNT_GetESN(QNT_ESN_RECORD* record) {
  if (record == nullptr || !HeaderFits(record->AllocatedSize, record->UsedSize, sizeof *record))
    return QNT_E_INVALID_PARAMETER;
  std::u16string serial = Platform::ReadDeviceSettingText(u"DeviceInfo", u"SerialNumber", u"VD100-0001234");
  if (serial.empty()) return QNT_E_NOT_AVAILABLE;
  constexpr size_t room = sizeof record->Text / sizeof record->Text[0];
  if (serial.size() > room - 1) serial.resize(room - 1);
  std::memset(record->Text, 0, sizeof record->Text);
  serial.copy(record->Text, serial.size());
  record->UsedSize = static_cast<DWORD>(8 + (serial.size() + 1) * sizeof(WCHAR));
  return QNT_SUCCESS;
}

extern "C" ORVANE_EXPORT DWORD QNT_GetUniqueUnitIdEx(QNT_UNIT_ID_RECORD* record) {
  if (record == nullptr || !HeaderFits(record->AllocatedSize, record->UsedSize, sizeof *record))
    return QNT_E_INVALID_PARAMETER;
  const std::u16string text =
      Platform::ReadDeviceSettingText(u"DeviceInfo", u"UniqueUnitId", u"0123456789abcdef0011223344556677");
  if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > sizeof record->Id) return QNT_E_NOT_AVAILABLE;
  BYTE id[sizeof record->Id] = {};
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) return QNT_E_NOT_AVAILABLE;
    id[i / 2] = static_cast<BYTE>(high << 4 | low);
  }
  std::memcpy(record->Id, id, sizeof id);
  record->UsedSize = static_cast<DWORD>(8 + text.size() / 2);
  return QNT_SUCCESS;
}

extern "C" ORVANE_EXPORT DWORD QNT_RegisterTriggerMessage(DWORD, DWORD, HWND window, UINT message,
                                                          HANDLE* registration) {
  return Platform::RegisterTriggerWindow(window, message, registration) ? QNT_SUCCESS : QNT_E_INVALID_PARAMETER;
}

extern "C" ORVANE_EXPORT DWORD QNT_DeregisterTrigger(HANDLE registration) {
  return Platform::DeregisterTriggerWindow(registration) ? QNT_SUCCESS : QNT_E_INVALID_PARAMETER;
}
