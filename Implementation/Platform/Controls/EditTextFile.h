// Handing an edit control's whole text to another process: the asker sends the control
// kEditSaveTextMessage with a token, the control writes its text to the file of that
// token in the device's own folder (<root>/.device/edit-text/<token>.u16, UTF-16 as
// held), and the asker reads and removes the file (Platform::ReadEditText).
#pragma once

#include <cstdint>
#include <string>

#include "Base/PlatformTypes.h"

namespace Platform::Controls {

// A private message of the edit class, far from the edit messages and the range that
// programs use for their own classes.
inline constexpr UINT kEditSaveTextMessage = 0x7FF0;

// Writes text to the token's file whole (a temporary file renamed into place). Answers
// the length + 1, or 0 when the file cannot be written.
LRESULT SaveEditText(uint64_t token, const std::u16string& text);

}  // namespace Platform::Controls
