// The device's scan trigger: windows registered for trigger messages (through the
// maker's QNT library, \Windows\QNTAPI32.DLL) and pulling or releasing the trigger,
// which a test or the device console does in place of a finger.
//
// Registrations are device-wide, kept as values of the registry key
// HKEY_LOCAL_MACHINE\Platform\Devices\Trigger named by the window's handle (hexadecimal)
// holding the message number, so a trigger pulled in one process reaches windows of
// every other.
//
//   DWORD registration;  Platform::RegisterTriggerWindow(window, 1425, &registration);
//   Platform::PullTrigger(true);   // posts 1425 with wParam 1 to the window; false: wParam 0
#pragma once

#include "Base/PlatformTypes.h"
#include "Windows/PlatformWindows.h"

namespace Platform {

// FALSE with ERROR_INVALID_PARAMETER for a null window or registration.
BOOL RegisterTriggerWindow(HWND window, UINT message, HANDLE* registration);
// FALSE with ERROR_INVALID_HANDLE for a registration that does not exist.
BOOL DeregisterTriggerWindow(HANDLE registration);
// Posts each registered window its message, wParam 1 when pressed and 0 when released
// (lParam 0); registrations of windows that no longer exist are dropped. The number
// of windows reached.
DWORD PullTrigger(bool pressed);

}  // namespace Platform
