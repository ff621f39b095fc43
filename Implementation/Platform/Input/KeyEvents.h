// The key event behind keybd_event, for the layer's own typing (TypeText), which needs
// to know whether the key's messages were delivered.
#pragma once

#include "Base/PlatformTypes.h"

namespace Platform::Input {

// As keybd_event. False when the foreground input target did not take the key's
// messages (its queue stayed full or it went away meanwhile); true when they were
// posted, and when no window is in front.
bool SendKeyEvent(BYTE virtualKey, BYTE scanCode, DWORD flags);

}  // namespace Platform::Input
