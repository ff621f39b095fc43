// SystemParametersInfoW: the device's model text, platform type and work area, taken
// from the virtual device's settings with a default for each.
#include <cstring>
#include <string>

#include "Registry/PlatformRegistry.h"
#include "Time/PlatformTime.h"

namespace {

// Each query asks the registry helpers for its setting and keeps no copy here. The two text
// actions end in CopyText, which checks the buffer and sets the last error itself. A null
// work-area buffer and an unknown action share the failure exit after the switch.
constexpr const char16_t* kDeviceInfo = u"DeviceInfo";
constexpr const char16_t* kDisplay = u"Display";

BOOL CopyText(const std::u16string& text, UINT bufferBytes, LPVOID buffer) {
  if (buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The size is in bytes and includes the terminator: the default model text of 20 units needs 42.
  // A shorter buffer is refused before anything is written.
  const size_t needed = (text.size() + 1) * sizeof(WCHAR);
  if (bufferBytes < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, text.c_str(), needed);
  return TRUE;
}

LONG SettingLong(const char16_t* name, DWORD fallback) {
  const DWORD value = Platform::ReadDeviceSettingNumber(kDisplay, name, fallback);
  // A value above 0x7FFFFFFF would turn negative as a LONG, so the default replaces it: a width of
  // 0xFFFFFFFF reads as 240.
  return value > 0x7FFFFFFFu ? static_cast<LONG>(fallback) : static_cast<LONG>(value);
}

}  // namespace

extern "C" BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID pvParam, UINT) {
  switch (action) {
    case SPI_GETOEMINFO:
      return CopyText(Platform::ReadDeviceSettingText(kDeviceInfo, u"OemInfo", u"VD100 Virtual Device"), uiParam,
                      pvParam);
    case SPI_GETPLATFORMTYPE:
      return CopyText(Platform::ReadDeviceSettingText(kDeviceInfo, u"PlatformType", u"PocketPC"), uiParam, pvParam);
    case SPI_GETWORKAREA: {
      if (pvParam == nullptr) break;
      const LONG width = SettingLong(u"Width", 240);
      const LONG height = SettingLong(u"Height", 320);
      const LONG taskBar = SettingLong(u"TaskBarHeight", 26);
      // A task bar at least as high as the screen would leave an empty or inverted area, so it is
      // ignored: height 20 with bar 26 gives top 0.
      const LONG rect[4] = {0, taskBar < height ? taskBar : 0, width, height};
      std::memcpy(pvParam, rect, sizeof rect);
      return TRUE;
    }
    default: break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
