// The platform's binary templates of menus and dialogs, as FindResourceW hands them out
// and as the menu and dialog functions read them. All values are little-endian; texts
// are UTF-16 with a 0 terminator.
//
// Menu (RT_MENU): WORD version 0, WORD header size 0, then the items of the menu bar.
// Each item is WORD flags (MF_POPUP 0x10, MF_END 0x80 on the last item of its level,
// MF_GRAYED 0x01, MF_CHECKED 0x08, MF_SEPARATOR 0x800), then, except for a popup, WORD
// id, then the text. A popup's items follow it directly.
//
// Dialog (RT_DIALOG): DWORD style, DWORD extended style, WORD number of controls, short
// x, y, cx, cy; WORD 0 (no menu), WORD 0 (the default dialog class), the title; with
// DS_SETFONT (0x40) in the style, WORD point size and the face name. Then each control,
// starting on a 4-byte boundary: DWORD style, DWORD extended style, short x, y, cx, cy,
// WORD id; the class as 0xFFFF and an atom or as a text; the text; WORD 0 (no creation
// data).
#pragma once

#include <cstdint>
#include <vector>

#include "ResourceScript.h"

namespace ResourceCompiler {

std::vector<uint8_t> BuildMenuTemplate(const std::vector<MenuItem>& items);
std::vector<uint8_t> BuildDialogTemplate(const Dialog& dialog);

}  // namespace ResourceCompiler
