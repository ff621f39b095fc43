// The interface of the maker's audio library Durnel32.dll as the feedback module
// calls it: the beeper's volume levels. Every entry answers 0 for success.
#pragma once

#include "Base/PlatformTypes.h"

constexpr DWORD AUDIO_SUCCESS = 0;
constexpr DWORD AUDIO_E_INVALID_PARAMETER = 0xA0000004;

// The number of volume levels (levels run from 0 to the number minus 1).
using AudioGetBeeperVolumeLevelsEntry = DWORD (*)(DWORD* levels);
// The beeper's current volume level.
using AudioGetBeeperVolumeEntry = DWORD (*)(DWORD* level);
