// The key state as a thread that handles key messages sees it: Shift, Control and Alt
// as of the last modifier key message the thread translated. A thread that reads its
// messages later than they were sent still sees Control down for the key pressed with
// it, so accelerators match. The window area reaches this through its hooks
// (TranslateMessage and the key-state hook of TranslateAcceleratorW).
#pragma once

#include "Base/PlatformTypes.h"
#include "Windows/PlatformWindows.h"

namespace Platform::Input {

// Remembers the modifier state that a key message of the calling thread brings.
void NoteKeyMessage(const MSG* message);
// VK_SHIFT, VK_CONTROL or VK_MENU (or one of their sides): down for the calling thread.
// A thread that has seen no modifier message answers with the device's state.
bool IsKeyDownForThread(BYTE virtualKey);

}  // namespace Platform::Input
