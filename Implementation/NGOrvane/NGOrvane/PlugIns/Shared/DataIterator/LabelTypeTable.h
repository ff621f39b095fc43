// The names of the bar-code types that the scanner driver reports as a packet's Codec
// (its decoder codes from 0x30 up), for the "\m01" output macro.
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"

// The name of the label type, or "UNKNOWN SYMBOLOGY" for a code without one.
const WCHAR* LabelTypeName(uint8_t codec);
