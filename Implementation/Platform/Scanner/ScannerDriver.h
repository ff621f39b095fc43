// The hardware side of the scanner driver library (\Windows\Trevik32.dll): opening a
// scanner of the device, enabling it, the read that waits for a scanned label, and
// ending reads. The library keeps its records and label buffers itself and calls these
// for what is shared across the device (Scanner/ScannerTable.h).
//
// Handles are device-wide 32-bit values: (scanner entry + 1) << 16 | generation << 8 |
// (handle entry + 1); a handle whose process ended is swept.
#pragma once

#include <string>

#include "Scanner/PlatformScanner.h"
#include "Scanner/ScannerApi.h"

namespace Platform::Scanner::Driver {

// SCAN_E_NO_SUCH_SCANNER for a scanner that the device does not hold or that is taken
// away, its OpenError when set, SCAN_E_INVALID_ARGUMENT for null arguments.
DWORD Open(LPCWSTR name, SCAN_HANDLE* handle);
// Its EnableError when set, SCAN_E_DISCONNECTED when taken away, SCAN_E_ALREADY_ENABLED.
DWORD Enable(SCAN_HANDLE handle);
// Disable, Flush and Close end the handle's pending reads with SCAN_E_READ_CANCELLED and
// withdraw the scanner's queued labels.
DWORD Disable(SCAN_HANDLE handle);
DWORD Flush(SCAN_HANDLE handle);
DWORD Close(SCAN_HANDLE handle);
// Waits up to timeoutMs (0 or INFINITE: no limit) for a label: 0 and the label taken,
// or the code that ended the read (a label's own result also comes back in label).
DWORD Read(SCAN_HANDLE handle, DWORD timeoutMs, ScannerLabel* label);
DWORD SetSoftTrigger(SCAN_HANDLE handle, DWORD pull);
DWORD RegisterWindow(SCAN_HANDLE handle, HWND window, UINT message);
DWORD DeregisterWindow(SCAN_HANDLE handle);
// The name of the handle's scanner; SCAN_E_INVALID_HANDLE for a handle that is not open.
DWORD ScannerOf(SCAN_HANDLE handle, std::u16string* name);

}  // namespace Platform::Scanner::Driver
