// The interface of the maker's notification library Silvar32.dll (beeper, vibrator
// and the notification LEDs): its records, entry points and result codes, as the
// feedback module calls them. Every entry answers 0 for success.
//
// The objects of the device are enumerated with NOTIFY_FindFirst / NOTIFY_FindNext
// (their position in that order is the object index of the other entries) and played
// by filling a cycle record: NOTIFY_GetCycleInfo, set the values, NOTIFY_SetCycleInfo,
// then NOTIFY_SetState(index, NOTIFY_STATE_CYCLE).
#pragma once

#include <cstddef>

#include "Base/PlatformTypes.h"

// Object types of a find record.
enum NotifyObjectType : DWORD {
  NotifyObjectLed = 0,
  NotifyObjectBeeper = 1,
  NotifyObjectVibrator = 2,
};

struct NotifyFindRecord {
  DWORD size;      // sizeof(NotifyFindRecord), 536, set by the caller
  DWORD reserved;  // 0, set by the caller
  WCHAR name[MAX_PATH];
  DWORD type;       // NotifyObjectType
  DWORD ledNumber;  // the LED driver's number of an LED object
};
static_assert(sizeof(NotifyFindRecord) == 536);
static_assert(offsetof(NotifyFindRecord, type) == 528);

// The cycle record: 23 32-bit words. The caller sets the size and the version before
// NOTIFY_GetCycleInfo, which fills the rest; the caller then changes only the words of
// its object type.
struct NotifyCycleRecord {
  DWORD words[23];
};
static_assert(sizeof(NotifyCycleRecord) == 92);

enum NotifyCycleWord : size_t {
  NotifyCycleSize = 0,              // byte 0: 92
  NotifyCycleVersion = 1,           // byte 4: NOTIFY_CYCLE_VERSION
  NotifyCycleObjectType = 2,        // byte 8: filled by NOTIFY_GetCycleInfo
  NotifyCycleBeeperFrequency = 3,   // byte 12: Hz
  NotifyCycleBeeperVolume = 4,      // byte 16: volume level
  NotifyCycleBeeperDuration = 5,    // byte 20: ms
  NotifyCycleVibratorDuration = 3,  // byte 12: ms
};

constexpr DWORD NOTIFY_CYCLE_VERSION = 8;

// NOTIFY_SetState states.
constexpr DWORD NOTIFY_STATE_OFF = 0;
constexpr DWORD NOTIFY_STATE_CYCLE = 2;  // plays the object's cycle once

// Result codes.
constexpr DWORD NOTIFY_SUCCESS = 0;
constexpr DWORD NOTIFY_E_INVALID_PARAMETER = 0xA0000004;
constexpr DWORD NOTIFY_E_NO_MORE_OBJECTS = 0xA0000006;
constexpr DWORD NOTIFY_E_INVALID_HANDLE = 0xA0000008;
constexpr DWORD NOTIFY_E_NOT_SUPPORTED = 0xA000000B;

// The entry points, looked up by these names.
using NotifyFindFirstEntry = DWORD (*)(NotifyFindRecord* record, HANDLE* find);
using NotifyFindNextEntry = DWORD (*)(NotifyFindRecord* record, HANDLE find);
using NotifyFindCloseEntry = DWORD (*)(HANDLE find);
using NotifyGetCycleInfoEntry = DWORD (*)(LONG index, NotifyCycleRecord* record);
using NotifySetCycleInfoEntry = DWORD (*)(LONG index, const NotifyCycleRecord* record);
using NotifySetStateEntry = DWORD (*)(LONG index, DWORD state);
