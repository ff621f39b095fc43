// Waiting in a test for a condition that another thread or process brings about.
#pragma once

#include <functional>

#include "Base/PlatformTypes.h"

namespace Platform::Testing {

// Asks condition every pollMs until it holds (true) or timeoutMs has passed (false).
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 30000, DWORD pollMs = 10);

}  // namespace Platform::Testing
