// The clipboard of the virtual device, shared by all its processes.
//
// One window (or thread, with a null window) at a time has the clipboard open: while it
// does, OpenClipboard in another thread or process fails with ERROR_ACCESS_DENIED, and
// callers retry with a bounded wait (OpenClipboardWaiting). A clipboard left open by a
// thread or process that ended counts as closed. EmptyClipboard, SetClipboardData and
// GetClipboardData need the clipboard open in the calling thread
// (ERROR_CLIPBOARD_NOT_OPEN).
//
// Data is held device-wide (<root>/.device/clipboard.shm, at most 4 MiB in all). A
// block handed to SetClipboardData (from LocalAlloc) belongs to the clipboard from then
// on: the layer frees it when the clipboard is closed. A block from GetClipboardData
// belongs to the layer too and stays readable until the process next opens the
// clipboard. CF_TEXT is 8-bit text in UTF-8, as everywhere in the layer; it and
// CF_UNICODETEXT are made from each other when only one is on the clipboard.
#pragma once

#include <string>
#include <string_view>

#include "Base/PlatformTypes.h"
#include "Clipboard/PlatformMemory.h"
#include "Windows/PlatformWindows.h"

#define CF_TEXT 1u
#define CF_UNICODETEXT 13u

inline constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

extern "C" {
BOOL OpenClipboard(HWND window);
BOOL CloseClipboard();
// Takes every format off the clipboard.
BOOL EmptyClipboard();
// Puts the block's bytes on the clipboard as format (replacing that format); answers the
// block, or null with ERROR_INVALID_HANDLE (not a LocalAlloc block),
// ERROR_INVALID_PARAMETER (format 0) or ERROR_NOT_ENOUGH_MEMORY (no room).
HANDLE SetClipboardData(UINT format, HANDLE data);
// A block with the format's bytes; null with ERROR_NOT_FOUND when the format is absent.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
}

namespace Platform {

// OpenClipboard, tried again every few milliseconds for up to timeoutMs while another
// window holds the clipboard.
BOOL OpenClipboardWaiting(HWND window, DWORD timeoutMs);
// The clipboard's text (CF_UNICODETEXT, up to its terminator); FALSE when the clipboard
// could not be opened in time or holds no text.
BOOL ReadClipboardText(std::u16string* text, DWORD timeoutMs = 1000);
// Empties the clipboard and puts text on it as CF_UNICODETEXT.
BOOL WriteClipboardText(std::u16string_view text, HWND owner = nullptr, DWORD timeoutMs = 1000);

}  // namespace Platform
