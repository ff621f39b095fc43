// The virtual device's bar-code scanners, as a test or the device console handles
// them in place of a person: which scanners the scanner driver library
// (\Windows\Trevik32.dll, entries in Scanner/ScannerApi.h) reports, scanning a label,
// taking a scanner away and bringing it back, and what the library was last asked to do.
//
// Scanners are settings of the device, one registry key each:
//   HKEY_LOCAL_MACHINE\Platform\Devices\Scanner\<name>   (name "SCN1:" form)
//     "FriendlyName"  REG_SZ     the description the library reports
//     "Kind"          REG_DWORD  kind flags of the find record (SCAN_KIND_BUILT_IN, SCAN_KIND_WIRELESS);
//                                without it the find record carries no kind flags (bytes in
//                                use stay below SCAN_FIND_OFFSET_KIND + 4)
//     "Present"       REG_DWORD  1: attached; 0: taken away (not found, not opened)
//     "OpenError"     REG_DWORD  not 0: SCAN_Open answers this code
//     "EnableError"   REG_DWORD  not 0: SCAN_Enable answers this code
//     "RecordUsed"    REG_DWORD  not 0: the parameter Get entries report at most this many
//                                bytes in use (they still write the whole record), for
//                                trying a caller against short records
//     "DPM"           REG_DWORD  not 0: the device information reports DPM mode support
// The library reads RecordUsed and DPM when a process first uses the scanner's parameters.
// A fresh device has one built-in scanner "SCN1:" ("Built-in Imager", Kind 0x10000).
// SCAN_FindFirst_W / SCAN_FindNext_W report the present scanners in registry order.
// Present, OpenError and EnableError are best changed through the functions below
// (or the device console), which also tell the reads waiting in the library.
//
// Labels travel through a device-wide queue per scanner (Scanner/ScannerTable.h, in
// <root>/.device/scanner.shm): ScanLabel queues a label and (with a wait) returns once
// a SCAN_ReadLabelWait_W has taken it. A label is decoded only by a read: one that no
// read takes in time is withdrawn, as a label under a scanner that is not reading is
// never decoded. SCAN_Flush, SCAN_Disable and SCAN_Close end the handle's pending read
// with SCAN_E_READ_CANCELLED and withdraw the labels still queued.
//
// What a read answers: SCAN_E_NOT_ENABLED for a handle that is not open and enabled;
// SCAN_E_TIMEOUT when its time-out passes; a label's own result when it has one;
// SCAN_E_LABEL_TOO_LARGE when the label (data and segments) does not fit the buffer's
// data area (the label counts as taken); else 0 and the label record filled.
//
//   Platform::Scanner::ScannerLabel label;
//   label.type = 3; label.data = "0123456789";
//   Platform::Scanner::ScanLabel(u"SCN1:", label, 5000);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Base/PlatformTypes.h"
#include "Scanner/ScannerApi.h"
#include "Windows/PlatformWindows.h"

namespace Platform::Scanner {

// Last-error codes of ScanLabel beside the base ones (the platform's values).
inline constexpr DWORD ERROR_OPERATION_ABORTED = 995;
inline constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;

struct ScannerSetup {
  std::u16string name;          // "SCN2:"
  std::u16string friendlyName;  // "Bluetooth Ring Scanner"
  DWORD kind = 0;               // SCAN_KIND_... flags
  bool hasKind = true;          // false: no "Kind" value, so the find record has no kind flags
  bool present = true;
  DWORD openError = 0;
  DWORD enableError = 0;
  DWORD recordUsed = 0;  // not 0: parameter records report at most this many bytes in use
  bool dpm = false;      // the device information reports DPM mode support
};

// Adds or replaces a scanner of the device (seen by the next enumeration).
BOOL AddScanner(const ScannerSetup& setup);
// The scanners of the device in registry order.
std::vector<ScannerSetup> ListScanners();
// Takes the scanner away (Present 0) and withdraws its queued labels. When a window is
// registered for the scanner with SCAN_RegisterScanMessage, message 1424 (wParam 11,
// lParam 0) is posted to it and a pending read stays pending (the scanner may come
// back); otherwise a pending read ends with SCAN_E_DISCONNECTED, as does every later
// read. SCAN_Open fails while the scanner is away. FALSE with ERROR_FILE_NOT_FOUND for
// an unknown scanner.
BOOL RemoveScanner(LPCWSTR name);
// Brings it back (Present 1); a registered window receives 1424 (wParam 11, lParam 1).
BOOL ReturnScanner(LPCWSTR name);
// Sets the code SCAN_Open (or SCAN_Enable) answers; 0 lets it succeed again.
BOOL SetOpenError(LPCWSTR name, DWORD error);
BOOL SetEnableError(LPCWSTR name, DWORD error);

// One label, or one read result, for a scanner's next read. The read fills the label
// buffer (offsets in Scanner/ScannerApi.h): the 152-byte header, the data at 152 (a text
// buffer gets the UTF-8 data converted to UTF-16 with Platform::ToUtf16, a binary
// buffer the bytes as they are), then the segments one after the other (1 unused byte,
// the 16-bit big-endian length, the bytes). Words: bytes in use = 152 + data + segments,
// data area, data offset 152, length (UTF-16 units or bytes), text flag, label type,
// multi-part flag (1 with segments), segment count, segment offset (right after the
// data). The overrides below then replace the words they name.
struct ScannerLabel {
  DWORD type = 0;                     // label type (decoder code)
  std::string data;                   // UTF-8 text (UTF-16 in a text buffer) or, for a binary buffer, the bytes
  std::vector<std::string> segments;  // further parts of a multi-part label (bytes)
  DWORD result = 0;                   // not 0: the read answers this code and fills nothing
  // Record fields as filled, for trying out a reader against odd records; -1 leaves
  // each as the library fills it.
  int64_t usedSize = -1;
  int64_t length = -1;
  int64_t dataOffset = -1;
  int64_t segmentCount = -1;
  int64_t segmentOffset = -1;
};

// Queues the label for the scanner's next read. waitMs 0 returns at once; otherwise
// (INFINITE: no limit) the call waits until a read has taken the label and, when none
// did in time, withdraws it and fails with ERROR_TIMEOUT. FALSE with
// ERROR_FILE_NOT_FOUND for an unknown scanner, ERROR_DEVICE_NOT_CONNECTED for one taken
// away, ERROR_BUSY when its queue is full (8 labels), ERROR_OPERATION_ABORTED when a
// Flush, Disable, Close or RemoveScanner withdrew the label before a read took it, and
// ERROR_INVALID_PARAMETER for a label the queue cannot hold (data and segments above
// 32768 bytes together, more than 32 segments, a segment above 65535 bytes).
BOOL ScanLabel(LPCWSTR name, const ScannerLabel& label, DWORD waitMs);

// What the library was last asked to do with a scanner.
struct ScannerStatus {
  bool open = false;
  bool enabled = false;
  bool readPending = false;  // a SCAN_ReadLabelWait_W is waiting
  DWORD softTrigger = 0;     // the last SCAN_SetSoftTrigger value
  DWORD labelsRead = 0;      // labels handed to reads since the device started
  DWORD queued = 0;          // labels waiting
  HWND notifyWindow = nullptr;
  // CLOCK_MONOTONIC time, in nanoseconds, at which the last label was handed to a read.
  uint64_t lastHandOverNs = 0;
};
BOOL GetScannerStatus(LPCWSTR name, ScannerStatus* status);

}  // namespace Platform::Scanner
