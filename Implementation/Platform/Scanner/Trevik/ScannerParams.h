// The parameter records of the stand-in scanner driver library: per scanner of the
// device, kept in the memory of the process that uses the library, with plausible
// defaults (decoders, decoder and UPC/EAN parameters, reader, interface and scan
// parameters, device information, VKN attributes). Get entries fill what the caller's
// allocated size holds and set bytes-in-use to it (at most the scanner's "RecordUsed"
// limit, Scanner/PlatformScanner.h); Set entries store what bytes-in-use covers. Field
// offsets are those of Scanner/ScannerApi.h. Every entry answers SCAN_E_INVALID_HANDLE for a handle that is not open and
// SCAN_E_INVALID_ARGUMENT for a null or malformed record.
#pragma once

#include "Scanner/ScannerApi.h"

namespace Trevik {

enum class Record { SupportedDecoders, EnabledDecoders, UpcEan, Reader, Interface, Scan, DeviceInfo };

DWORD GetRecord(SCAN_HANDLE handle, Record which, void* record);
// The supported-decoder list and the device information cannot be set.
DWORD SetRecord(SCAN_HANDLE handle, Record which, void* record);
DWORD GetDecoderParams(SCAN_HANDLE handle, const BYTE* decoder, void* record);
DWORD SetDecoderParams(SCAN_HANDLE handle, const BYTE* decoder, void* record);

DWORD VknSupported(SCAN_HANDLE handle, DWORD* attributes, DWORD* count);
DWORD VknGet(SCAN_HANDLE handle, void* record);
DWORD VknSet(SCAN_HANDLE handle, void* record);

}  // namespace Trevik
