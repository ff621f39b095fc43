// Settings of the virtual device's feedback hardware, read from
// HKEY_LOCAL_MACHINE\Platform\Devices\... with a default for each (PlatformDevices.h,
// and the stand-in device libraries, list them).
#pragma once

#include <string>
#include <vector>

#include "Base/PlatformTypes.h"

namespace Platform::Devices {

// "Devices\LED" "Count": the number of LEDs, 2 unless set.
DWORD LedCount();
// "Devices\LED" "Colours": the colour name of LED number, "unknown" past the list.
std::string LedColour(UINT number);

// Splits text at separator; pieces keep their blanks, empty pieces are dropped.
std::vector<std::u16string> SplitSetting(const std::u16string& text, char16_t separator);

}  // namespace Platform::Devices
