// The machine-wide settings under HKLM "Software\Halbrek\Orvane\Config" that supply the
// defaults of the configuration and hide settings from the configuration pages. A value
// that cannot be opened, read or is too long counts as absent and its default applies.
//
//   if (!ConfigSettings::IsAutoProfileSwitchingHidden()) ...ConfigSettings::GetAutoProfileSwitchingDefault()...
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/PlatformTypes.h"

namespace ConfigSettings {

// The registry stored-configuration folder ("Default" under Config): stored size below
// 518 bytes, one trailing backslash removed. Empty (false) when absent.
bool ReadStoredConfigFolder(WCHAR* buffer, size_t bufferChars);
// DefaultInput / DefaultOutput under Config\Plugins (at most 11 characters), else the
// fallback ("SCANNER", "KEYSTROKE"). buffer: at least 12 characters.
void ReadDefaultPlugInId(const WCHAR* valueName, const WCHAR* fallback, WCHAR* buffer, size_t bufferChars);
// True when Config\Profiles "Exclude" contains "Pictures & Videos" (case-sensitive).
bool IsPicturesProfileExcluded();
// The camera application's file name (HKLM System\Pictures\Camera\OEM CameraApp).
bool GetCameraApp(WCHAR* buffer, size_t bufferChars);
// True when the matching Visible (or Applications) value exists and reads 0.
bool IsCaptureModeHidden();
bool IsDesktopAutoStartHidden();
bool IsAutoProfileSwitchingHidden();
bool AreApplicationsHidden();
// 1 when Config\Profiles\Profile\CaptureMode "Default" reads 1, else 0.
uint32_t GetCaptureModeDefault();
// 0 only when the Default value reads 0, else 1.
uint32_t GetDesktopAutoStartDefault();
uint32_t GetAutoProfileSwitchingDefault();
// The registry AutoStartApp text when it fits (fewer characters than bufferChars).
bool GetAutoStartAppDefault(WCHAR* buffer, size_t bufferChars);

}  // namespace ConfigSettings
