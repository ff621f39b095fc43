// The label buffers of the stand-in scanner driver library: blocks it allocates for its
// callers and fills with a label on every read (layout in Scanner/ScannerApi.h).
#pragma once

#include "Scanner/PlatformScanner.h"
#include "Scanner/ScannerApi.h"

namespace Trevik {

// A block of the 152-byte header and a data area of size bytes; null with the last
// error SCAN_E_INVALID_ARGUMENT for size 0 and SCAN_E_CONNECTION_LOST (not enough
// memory) above 16 MiB or when memory runs out.
void* AllocateLabelBuffer(BOOL text, DWORD size);
// SCAN_E_INVALID_ARGUMENT for a block this library did not give.
DWORD DeallocateLabelBuffer(void* buffer);
bool IsLabelBuffer(void* buffer);
// Fills the block with the label: data at 152 (UTF-16 for a text block, the bytes for a
// binary one), the segments after it, then the label's overrides over the filled words.
// SCAN_E_LABEL_TOO_LARGE when data and segments do not fit the data area.
DWORD FillLabelBuffer(void* buffer, const Platform::Scanner::ScannerLabel& label);

}  // namespace Trevik
