// CDeviceTexts: the device's texts for the output macros, each looked up only as often
// as needed. The OEM name, OEM version, serial number and unit identifier are looked
// up once and kept; the IP address and the battery level are looked up again when
// more than 2000 ms have passed since the last look-up, so a burst of scans does not
// query the network stack or the power driver per character. It loads the maker's
// unit library QNTAPI32.DLL and OEM library PXD.DLL when the device has them; without
// them their items give their fallback texts.
//
//   CDeviceTexts texts;  texts.IpAddress();  texts.Battery();
#pragma once

#include <optional>
#include <string>

#include "Base/PlatformTypes.h"
#include "DeviceInfo/Pxd/OemApi.h"
#include "DeviceInfo/Qnt/UnitApi.h"

class CDeviceTexts {
public:
  using TickSource = DWORD (*)();
  static constexpr DWORD kRefreshMs = 2000;

  explicit CDeviceTexts(TickSource ticks = nullptr);  // null: GetTickCount
  ~CDeviceTexts();
  CDeviceTexts(const CDeviceTexts&) = delete;
  CDeviceTexts& operator=(const CDeviceTexts&) = delete;

  const std::u16string& IpAddress();   // the first address that is not "0.0.0.0", else "0.0.0.0"
  const std::u16string& OemName();     // "UNKNOWN OEM NAME"
  const std::u16string& OemVersion();  // "%02d.%02d.%04d", "00.00.0000"
  const std::u16string& Serial();      // "DEVICE SERIAL UNKNOWN"
  const std::u16string& UnitId();      // hexadecimal with '-' before bytes 8 and 16, "DEVICE UUID UNKNOWN"
  const std::u16string& Battery();     // percent "%02d", at most 99

private:
  bool Stale(DWORD since) const;
  static std::u16string LookUpIpAddress();
  std::u16string LookUpOemVersion() const;
  std::u16string LookUpSerial() const;
  std::u16string LookUpUnitId() const;
  static std::u16string ReadBattery();

  TickSource m_ticks;
  std::optional<std::u16string> m_ip;
  DWORD m_ipTime = 0;
  std::optional<std::u16string> m_battery;
  DWORD m_batteryTime = 0;
  std::optional<std::u16string> m_oemName;
  std::optional<std::u16string> m_oemVersion;
  std::optional<std::u16string> m_serial;
  std::optional<std::u16string> m_unitId;

  HMODULE m_unitLibrary = nullptr;
  QntGetUniqueUnitIdExEntry m_getUniqueUnitIdEx = nullptr;
  QntGetEsnEntry m_getEsn = nullptr;
  HMODULE m_oemLibrary = nullptr;
  PxdGetOemVersionNumberEntry m_getOemVersionNumber = nullptr;
  PxdGetOemBuildNumberEntry m_getOemBuildNumber = nullptr;
};
