// The painting objects behind the handles of PlatformGdi.h: each is an entry of the
// process's handle table, so a bad or closed handle is refused.
#pragma once

#include <cstdint>

#include "Windows/PlatformGdi.h"

namespace Platform::Windows {

// A device context for painting a window of the process (0: the screen).
HDC CreateWindowDC(uint32_t windowHandle);

}  // namespace Platform::Windows
