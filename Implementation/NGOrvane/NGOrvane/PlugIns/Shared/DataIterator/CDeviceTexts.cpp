// CDeviceTexts: look-ups of the device's texts (network, power, OEM information, the
// maker's unit and OEM libraries) with their caches.
#include "CDeviceTexts.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "DeviceInfo/PlatformDeviceInfo.h"
#include "Modules/PlatformModules.h"
#include "Text/PlatformText.h"
#include "Time/PlatformTime.h"

namespace {

// Looks up the device's texts and keeps each in an optional member that is empty until first asked
// for. The public getters fill that cache through the look-up functions and return a reference to
// it. Address and battery also carry a tick stamp and are read again once it is stale, while the
// other texts stay for the object's life. The constructor loads the two libraries and resolves
// their entry points; the look-ups test those pointers before calling, so a missing library ends
// in a fallback text.
std::u16string Widen(const char* text) {
  std::u16string wide;
  for (; *text != '\0'; ++text) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
  return wide;
}

// A name the library does not export gives a null pointer, which the look-ups test before they
// call.
template <typename Entry> Entry EntryPoint(HMODULE library, const char16_t* name) {
  return reinterpret_cast<Entry>(GetProcAddressW(library, name));
}

}  // namespace

// Each library is loaded on its own, so the lack of one leaves only its own entry points null.
CDeviceTexts::CDeviceTexts(TickSource ticks) : m_ticks(ticks != nullptr ? ticks : &GetTickCount) {
  m_unitLibrary = LoadLibraryW(u"QNTAPI32.DLL");
  if (m_unitLibrary != nullptr) {
    m_getUniqueUnitIdEx = EntryPoint<QntGetUniqueUnitIdExEntry>(m_unitLibrary, u"QNT_GetUniqueUnitIdEx");
    m_getEsn = EntryPoint<QntGetEsnEntry>(m_unitLibrary, u"QNT_GetESN");
  }
  m_oemLibrary = LoadLibraryW(u"PXD.DLL");
  if (m_oemLibrary != nullptr) {
    m_getOemVersionNumber = EntryPoint<PxdGetOemVersionNumberEntry>(m_oemLibrary, u"PXD_GetOemVersionNumber");
    m_getOemBuildNumber = EntryPoint<PxdGetOemBuildNumberEntry>(m_oemLibrary, u"PXD_GetOemBuildNumber");
  }
}

// The entry points lead into these libraries and must not be called after this. Copying is
// deleted, so each handle is freed once.
CDeviceTexts::~CDeviceTexts() {
  if (m_unitLibrary != nullptr) FreeLibrary(m_unitLibrary);
  if (m_oemLibrary != nullptr) FreeLibrary(m_oemLibrary);
}

// Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it gives 32.
// An age of exactly 2000 ms is still fresh.
bool CDeviceTexts::Stale(DWORD since) const { return static_cast<DWORD>(m_ticks() - since) > kRefreshMs; }

const std::u16string& CDeviceTexts::IpAddress() {
  if (!m_ip || Stale(m_ipTime)) {
    m_ip = LookUpIpAddress();
    m_ipTime = m_ticks();
  }
  return *m_ip;
}

const std::u16string& CDeviceTexts::Battery() {
  if (!m_battery || Stale(m_batteryTime)) {
    m_battery = ReadBattery();
    m_batteryTime = m_ticks();
  }
  return *m_battery;
}

const std::u16string& CDeviceTexts::OemName() {
  if (!m_oemName) {
    WCHAR name[MAX_PATH] = {};
    if (SystemParametersInfoW(SPI_GETOEMINFO, sizeof name, name, 0)) {
      name[MAX_PATH - 1] = 0;
      m_oemName = name;
    } else {
      m_oemName = u"UNKNOWN OEM NAME";
    }
  }
  return *m_oemName;
}

const std::u16string& CDeviceTexts::OemVersion() {
  // A fallback text is cached like a real one, so a failed look-up is not tried again by this
  // object.
  if (!m_oemVersion) m_oemVersion = LookUpOemVersion();
  return *m_oemVersion;
}

const std::u16string& CDeviceTexts::Serial() {
  if (!m_serial) m_serial = LookUpSerial();
  return *m_serial;
}

const std::u16string& CDeviceTexts::UnitId() {
  if (!m_unitId) m_unitId = LookUpUnitId();
  return *m_unitId;
}

std::u16string CDeviceTexts::LookUpIpAddress() {
  const std::u16string none = u"0.0.0.0";
  ULONG size = 0;
  // The first call passes no buffer and only asks for the size; any answer but an overflow means
  // there is no list to read.
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size < sizeof(IP_ADAPTER_INFO)) return none;
  // Records hold pointers: the block is kept in pointer-aligned storage.
  std::vector<IP_ADAPTER_INFO> block((size + sizeof(IP_ADAPTER_INFO) - 1) / sizeof(IP_ADAPTER_INFO));
  // The list can change between the two calls, so the second one is checked too.
  if (GetAdaptersInfo(block.data(), &size) != ERROR_SUCCESS) return none;
  for (const IP_ADAPTER_INFO* adapter = block.data(); adapter != nullptr; adapter = adapter->Next) {
    for (const IP_ADDR_STRING* address = &adapter->IpAddressList; address != nullptr; address = address->Next) {
      // One zeroed character more than the field, so the text ends even when the field is full.
      char text[sizeof address->IpAddress.String + 1] = {};
      std::memcpy(text, address->IpAddress.String, sizeof address->IpAddress.String);
      if (std::strcmp(text, "0.0.0.0") != 0) return Widen(text);
    }
  }
  return none;
}

std::u16string CDeviceTexts::LookUpOemVersion() const {
  WORD major = 0;
  WORD minor = 0;
  DWORD build = 0;
  if (m_getOemVersionNumber == nullptr || m_getOemBuildNumber == nullptr || !m_getOemVersionNumber(&major, &minor) ||
      !m_getOemBuildNumber(&build))
    return u"00.00.0000";
  char text[48];
  // The widths are minimums: 3, 7 and 123 give "03.07.0123", and larger numbers simply take more
  // digits.
  std::snprintf(text, sizeof text, "%02u.%02u.%04u", static_cast<unsigned>(major), static_cast<unsigned>(minor),
                static_cast<unsigned>(build));
  return Widen(text);
}

std::u16string CDeviceTexts::LookUpSerial() const {
  QNT_ESN_RECORD record{};
  record.AllocatedSize = sizeof record;
  record.UsedSize = 8;
  if (m_getEsn == nullptr || m_getEsn(&record) != QNT_SUCCESS) return u"DEVICE SERIAL UNKNOWN";
  record.Text[sizeof record.Text / sizeof record.Text[0] - 1] = 0;  // the library's text may fill the room
  return record.Text;
}

std::u16string CDeviceTexts::LookUpUnitId() const {
  QNT_UNIT_ID_RECORD record{};
  record.AllocatedSize = sizeof record;
  record.UsedSize = 8;
  if (m_getUniqueUnitIdEx == nullptr || m_getUniqueUnitIdEx(&record) != QNT_SUCCESS) return u"DEVICE UUID UNKNOWN";
  // The first 8 bytes of UsedSize are not identifier bytes, so a UsedSize of 24 leaves 16; the
  // test keeps the unsigned subtraction from wrapping.
  DWORD count = record.UsedSize > 8 ? record.UsedSize - 8 : 0;
  if (count > sizeof record.Id) count = sizeof record.Id;
  std::u16string text;
  constexpr char16_t kDigits[] = u"0123456789abcdef";
  for (DWORD index = 0; index < count; ++index) {
    // Sixteen bytes give 32 digits with one '-' in the middle; 24 bytes give three groups.
    if (index != 0 && index % 8 == 0) text += u'-';
    text += kDigits[record.Id[index] >> 4];
    text += kDigits[record.Id[index] & 0x0F];
  }
  return text;
}

std::u16string CDeviceTexts::ReadBattery() {
  SYSTEM_POWER_STATUS_EX status{};
  unsigned percent = GetSystemPowerStatusEx(&status, TRUE) ? status.BatteryLifePercent : 0;
  // Keeps the text at two digits: 100 and 255 both come out as "99".
  if (percent > 99) percent = 99;
  char text[8];
  std::snprintf(text, sizeof text, "%02u", percent);
  return Widen(text);
}
