// FeedbackSettings: what one feedback element of a plug-in's configuration asks the
// feedback module to play (beeper, LED, wave file, vibrator).
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"

enum FeedbackFlag : uint32_t {
  FeedbackBeeper = 1,
  FeedbackLED = 2,
  FeedbackWaveFile = 4,
  FeedbackVibrator = 8,
};

struct FeedbackSettings {
  uint32_t Flags;
  uint16_t LedTime;     // ms
  uint16_t LedColor;    // 0 green (decode) LED, 1 red (scan) LED
  uint32_t BeeperTime;  // ms
  uint32_t BeeperFreq;  // Hz
  uint32_t BeeperVolume;
  WCHAR* WaveFile;        // owned by the record, or null
  uint32_t VibratorTime;  // ms
  uint32_t Reserved[2];
};
