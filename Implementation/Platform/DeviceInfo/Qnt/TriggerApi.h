// The trigger entries of the maker's QNT library as the scanner input calls them: a
// window registered for trigger messages receives its message with a non-zero low
// word of wParam when a trigger is pressed and 0 when it is released.
#pragma once

#include "Base/PlatformTypes.h"
#include "Windows/PlatformWindows.h"

// triggers: mask of the triggers to report (0xFFFF all); options: 0.
using QntRegisterTriggerMessageEntry = DWORD (*)(DWORD triggers, DWORD options, HWND window, UINT message,
                                                 HANDLE* registration);
using QntDeregisterTriggerEntry = DWORD (*)(HANDLE registration);
