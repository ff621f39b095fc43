// The device model as the feedback module tells models apart: the platform's OEM
// text compared, ignoring case and over each entry's length, with a table of the
// maker's nine model names, each with its model number. The first entry that
// matches gives its number; no match gives 0. Model number 4 (the third entry) has
// no beeper that the configuration may set.
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"

struct FeedbackModel {
  const WCHAR* name;
  uint32_t number;
};

// The table in the order its entries are tried.
inline constexpr FeedbackModel kFeedbackModels[9] = {
    {u"HB7100", 1}, {u"HB7200", 2}, {u"HB3100", 4}, {u"HB7300", 3}, {u"HB8100", 5},
    {u"HB8200", 6}, {u"HB9100", 7}, {u"HB9200", 8}, {u"HB9300", 9},
};

// The model without a configurable beeper.
inline constexpr uint32_t kModelWithoutBeeperSetting = 4;

// The model number of the device, 0 when its OEM text matches no entry or cannot be read.
uint32_t FeedbackModelNumber();
