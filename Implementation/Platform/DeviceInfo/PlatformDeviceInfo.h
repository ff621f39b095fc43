// Device information that programs read from the platform: the power status
// (GetSystemPowerStatusEx) and the network adapters with their IP addresses
// (GetAdaptersInfo).
//
// Settings of the virtual device, so a test or a person at the device console can set
// what the device reports:
//   HKEY_LOCAL_MACHINE\Platform\Power    "ACLineStatus"        DWORD   1    0 battery, 1 external power
//                                        "BatteryLifePercent"  DWORD   100  0 to 100, 255 unknown
//                                        "Available"           DWORD   1    0: the power driver answers nothing
//   HKEY_LOCAL_MACHINE\Platform\Network  "Adapters"            REG_SZ  (absent)
// "Adapters" lists the adapters separated by ';', each the list of its IPv4 address
// texts separated by ','; "192.168.1.5,10.1.1.1;0.0.0.0" is two adapters. An empty
// text is a device without network. Without the value the host's own IPv4 interfaces
// (loopback left out) are the adapters.
//
// The maker's OEM and unit libraries of this area (\Windows\PXD.DLL, \Windows\QNTAPI32.DLL)
// read HKEY_LOCAL_MACHINE\Platform\DeviceInfo "OemVersion" ("major.minor.build"),
// "SerialNumber" and "UniqueUnitId" (hexadecimal digits); see Pxd/Pxd.cpp and Qnt/Qnt.cpp.
#pragma once

#include "Base/PlatformTypes.h"

inline constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
inline constexpr DWORD ERROR_NO_DATA = 232;

// ACLineStatus values.
#define AC_LINE_OFFLINE 0
#define AC_LINE_ONLINE 1
#define AC_LINE_UNKNOWN 255
#define BATTERY_PERCENTAGE_UNKNOWN 255
#define BATTERY_LIFE_UNKNOWN 0xFFFFFFFFu

struct SYSTEM_POWER_STATUS_EX {
  BYTE ACLineStatus;
  BYTE BatteryFlag;
  BYTE BatteryLifePercent;
  BYTE Reserved1;
  DWORD BatteryLifeTime;      // seconds, BATTERY_LIFE_UNKNOWN
  DWORD BatteryFullLifeTime;  // seconds, BATTERY_LIFE_UNKNOWN
  BYTE Reserved2;
  BYTE BackupBatteryFlag;
  BYTE BackupBatteryLifePercent;
  BYTE Reserved3;
  DWORD BackupBatteryLifeTime;
  DWORD BackupBatteryFullLifeTime;
};

#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_DESCRIPTION_LENGTH 128
#define MAX_ADAPTER_ADDRESS_LENGTH 8

struct IP_ADDRESS_STRING {
  char String[16];  // "255.255.255.255" and its terminator
};
using IP_MASK_STRING = IP_ADDRESS_STRING;

struct IP_ADDR_STRING {
  IP_ADDR_STRING* Next;
  IP_ADDRESS_STRING IpAddress;
  IP_MASK_STRING IpMask;
  DWORD Context;
};

struct IP_ADAPTER_INFO {
  IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;
  UINT Type;
  UINT DhcpEnabled;
  IP_ADDR_STRING* CurrentIpAddress;
  IP_ADDR_STRING IpAddressList;  // the first address; Next leads to the others
  IP_ADDR_STRING GatewayList;
};
using PIP_ADAPTER_INFO = IP_ADAPTER_INFO*;
using PULONG = ULONG*;

extern "C" {
// Fills the power status (update: read the driver anew; the virtual device always
// does). FALSE with ERROR_INVALID_PARAMETER for a null record, ERROR_NOT_SUPPORTED
// when the device's power driver is switched off ("Available" 0).
BOOL GetSystemPowerStatusEx(SYSTEM_POWER_STATUS_EX* status, BOOL update);

// The adapters as one block: the records, linked in order, then the records of their
// further addresses. A null buffer or a *size too small: ERROR_BUFFER_OVERFLOW with
// the size needed in *size. ERROR_NO_DATA without adapters, ERROR_INVALID_PARAMETER
// for a null size.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO info, PULONG size);
}
