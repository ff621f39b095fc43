// Time and device parameters: the tick count, the clock, and SystemParametersInfoW for
// the values the system reads (device model, platform type, work area).
//
// The device's parameters are settings of the virtual device in its registry; each has
// a default, so a fresh device answers without any setting:
//   HKEY_LOCAL_MACHINE\Platform\DeviceInfo  "OemInfo"       REG_SZ  "VD100 Virtual Device"
//                                           "PlatformType"  REG_SZ  "PocketPC"
//   HKEY_LOCAL_MACHINE\Platform\Display     "Width"         DWORD   240
//                                           "Height"        DWORD   320
//                                           "TaskBarHeight" DWORD   26
// The OEM text is "<model> <platform>"; a platform type whose text after the first blank
// is "WinCE" makes a plain (not mobile) device.
#pragma once

#include "Base/PlatformTypes.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1 = January
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// SystemParametersInfoW actions.
#define SPI_GETWORKAREA 48u       // pvParam: a RECT {left, top, right, bottom} of 32-bit values
#define SPI_GETPLATFORMTYPE 257u  // pvParam: a UTF-16 buffer, uiParam: its size in bytes
#define SPI_GETOEMINFO 258u       // pvParam: a UTF-16 buffer, uiParam: its size in bytes

extern "C" {
// Milliseconds since an arbitrary start, on a steady clock; wraps after 49.7 days.
DWORD GetTickCount();
void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);  // UTC
// FALSE with ERROR_INSUFFICIENT_BUFFER when the text and its terminator do not fit,
// ERROR_INVALID_PARAMETER for a null buffer or an action the device does not answer.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni);
}
