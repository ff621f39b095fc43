// The device's feedback hardware as the platform offers it to programs: the LED
// driver (NLedGetDeviceInfo, NLedSetDevice and its ready event) and PlaySoundW.
//
// Nothing is really lit or played: every LED change and every sound is recorded in
// the device's feedback record (Devices/DevicesHooks.h), where a test and the
// device console ("ovdevice feedback") read it.
//
// The LED driver's ready event "SYSTEM/NLedAPIsReady" (manual reset, signalled)
// exists in every process that has the LED driver: the driver starts in a process
// when the process first calls one of the functions below or loads one of the
// maker's device libraries (\Windows\Silvar32.dll, \Windows\Durnel32.dll), and the
// process keeps the event until it ends. A device whose LED count is 0 has no LED
// driver and so no event.
//
// Settings of the virtual device (HKEY_LOCAL_MACHINE\Platform\Devices\LED):
//   "Count"    DWORD   2            number of LEDs (0: no LED driver)
//   "Colours"  REG_SZ  "green,red"  colour of LED 0, 1, ... as the record names it
#pragma once

#include "Base/PlatformTypes.h"

// NLedGetDeviceInfo information ids and NLedSetDevice device ids.
#define NLED_COUNT_INFO_ID 0u
#define NLED_SETTINGS_INFO_ID 2u

// OffOnBlink values of NLED_SETTINGS_INFO.
#define NLED_OFF 0
#define NLED_ON 1
#define NLED_BLINK 2

// PlaySoundW flags.
#define SND_SYNC 0x00000000u
#define SND_ASYNC 0x00000001u
#define SND_FILENAME 0x00020000u

// The name of the LED driver's ready event.
#define NLED_APIS_READY_EVENT_NAME u"SYSTEM/NLedAPIsReady"

struct NLED_COUNT_INFO {
  UINT cLeds;
};

// One LED's setting. Times are in microseconds; a blink runs MetaCycleOn cycles of
// TotalCycleTime (OnTime lit, OffTime dark), then rests MetaCycleOff cycles; a
// MetaCycleOn of 0 blinks until the next setting.
struct NLED_SETTINGS_INFO {
  UINT LedNum;
  INT OffOnBlink;  // NLED_OFF, NLED_ON, NLED_BLINK
  LONG TotalCycleTime;
  LONG OnTime;
  LONG OffTime;
  INT MetaCycleOn;
  INT MetaCycleOff;
};

extern "C" {
// NLED_COUNT_INFO_ID fills an NLED_COUNT_INFO. FALSE with ERROR_INVALID_PARAMETER for
// another id or a null record, ERROR_NOT_SUPPORTED on a device without LEDs.
BOOL NLedGetDeviceInfo(UINT infoId, void* output);
// NLED_SETTINGS_INFO_ID with an NLED_SETTINGS_INFO: records the LED change. FALSE with
// ERROR_INVALID_PARAMETER for another id, a null record, an LED number the device does
// not have or an OffOnBlink outside 0 to 2.
BOOL NLedSetDevice(UINT deviceId, void* input);

// Plays a wave file (SND_FILENAME; the module is not used). SND_ASYNC returns at once,
// otherwise the call lasts as long as the sound. A null sound stops nothing and
// answers TRUE. FALSE with ERROR_NOT_SUPPORTED without SND_FILENAME,
// ERROR_FILE_NOT_FOUND when the file cannot be read and ERROR_INVALID_DATA when it is
// no RIFF WAVE file.
BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);
}

inline BOOL PlaySound(LPCWSTR sound, HMODULE module, DWORD flags) { return PlaySoundW(sound, module, flags); }
