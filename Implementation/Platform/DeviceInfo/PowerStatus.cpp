// GetSystemPowerStatusEx: the power driver of the virtual device reports the AC line
// and the battery level from the device's settings (HKLM\Platform\Power).
#include <cstring>

#include "DeviceInfo/PlatformDeviceInfo.h"
#include "Registry/PlatformRegistry.h"

namespace {
constexpr const char16_t* kPowerKey = u"Power";

BYTE SettingByte(const char16_t* name, DWORD fallback) {
  const DWORD value = Platform::ReadDeviceSettingNumber(kPowerKey, name, fallback);
  return static_cast<BYTE>(value > 255 ? 255 : value);
}
}  // namespace

extern "C" BOOL GetSystemPowerStatusEx(SYSTEM_POWER_STATUS_EX* status, BOOL) {
  if (status == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (Platform::ReadDeviceSettingNumber(kPowerKey, u"Available", 1) == 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::memset(status, 0, sizeof *status);
  status->ACLineStatus = SettingByte(u"ACLineStatus", AC_LINE_ONLINE);
  status->BatteryLifePercent = SettingByte(u"BatteryLifePercent", 100);
  status->BatteryFlag = status->BatteryLifePercent == BATTERY_PERCENTAGE_UNKNOWN ? 255 : 0;
  status->BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
  status->BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
  status->BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
  status->BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
  status->BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
  return TRUE;
}
