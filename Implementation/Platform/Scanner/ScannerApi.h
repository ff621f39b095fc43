// The maker's scanner driver library (\Windows\Trevik32.dll) as its callers see it: the
// entry names and their signatures, the result codes callers tell apart, and the byte
// layout of the records that cross the boundary. The device's stand-in library
// implements these entries; the scanner input binds them by name at run time.
//
// Every parameter record starts with two little-endian 32-bit size words: the record's
// allocated size (set by the caller) and the number of bytes in use (set to 8 by the
// caller before a Get; raised by the library to what it filled). A field counts only
// when bytes-in-use covers its last byte.
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"
#include "Windows/PlatformWindows.h"

// Opaque 32-bit handles of the library; 0 means none.
using SCAN_FIND_HANDLE = DWORD;
using SCAN_HANDLE = DWORD;

// Result codes (0 is success).
inline constexpr DWORD SCAN_SUCCESS = 0;
inline constexpr DWORD SCAN_E_CONNECTION_LOST = 0xA0000005;   // also: not enough memory (allocation)
inline constexpr DWORD SCAN_E_DEVICE_FAILURE = 0xA0000010;    // connection broken
inline constexpr DWORD SCAN_E_ALREADY_ENABLED = 0xA0000011;   // SCAN_Enable: counts as success
inline constexpr DWORD SCAN_E_INVALID_ARGUMENT = 0xA0000014;  // allocation: invalid argument
inline constexpr DWORD SCAN_E_NOT_ENABLED = 0xA0000019;       // connection broken
inline constexpr DWORD SCAN_E_DISCONNECTED = 0xA000001B;      // connection broken
inline constexpr DWORD SCAN_E_READ_CANCELLED = 0xA000001D;    // read ended without a label
inline constexpr DWORD SCAN_E_TIMEOUT = 0xA000001E;           // read time-out
inline constexpr DWORD SCAN_E_BUFFER_TOO_SMALL = 0xA0000021;  // VKN Get: size or count returned
inline constexpr DWORD SCAN_E_READER_PAUSE = 0xA0000023;      // pause up to 5000 ms before reading again
inline constexpr DWORD SCAN_E_NOT_SUPPORTED = 0xA0000026;     // allocation: not supported
inline constexpr DWORD SCAN_E_ENTRY_MISSING = 0xA000002C;     // made by the caller's binding
// Plain failures of the device's library (callers need not tell them apart).
inline constexpr DWORD SCAN_E_INVALID_HANDLE = 0xA0000002;     // not an open scanner handle or find handle
inline constexpr DWORD SCAN_E_NO_SUCH_SCANNER = 0xA0000003;    // SCAN_Open: no such scanner, or taken away
inline constexpr DWORD SCAN_E_NO_MORE_SCANNERS = 0xA0000004;   // SCAN_FindFirst_W / SCAN_FindNext_W: none left
inline constexpr DWORD SCAN_E_LABEL_TOO_LARGE = 0xA0000015;    // read: the label does not fit the data area
inline constexpr DWORD SCAN_E_NOT_SETTABLE = 0xA0000016;       // VKN: the attribute cannot be set
inline constexpr DWORD SCAN_E_UNKNOWN_ATTRIBUTE = 0xA0000017;  // VKN: no such attribute

// Message the library posts to a registered window: wParam 11, lParam 0 lost, 1 back.
inline constexpr UINT SCAN_NOTIFY_MESSAGE = 1424;
inline constexpr WPARAM SCAN_NOTIFY_CONNECTION = 11;

// Allocated sizes of the records.
inline constexpr DWORD SCAN_FIND_RECORD_SIZE = 1080;
inline constexpr DWORD SCAN_DECODER_LIST_SIZE = 140;
inline constexpr DWORD SCAN_DECODER_PARAMS_SIZE = 100;
inline constexpr DWORD SCAN_UPCEAN_PARAMS_SIZE = 56;
inline constexpr DWORD SCAN_READER_PARAMS_SIZE = 132;
inline constexpr DWORD SCAN_INTERFACE_PARAMS_SIZE = 92;
inline constexpr DWORD SCAN_SCAN_PARAMS_SIZE = 3744;
inline constexpr DWORD SCAN_DEVICE_INFO_SIZE = 188;
inline constexpr DWORD SCAN_ATTRIBUTE_RECORD_SIZE = 84;

// Byte offsets shared by every record.
inline constexpr size_t SCAN_OFFSET_ALLOCATED = 0;
inline constexpr size_t SCAN_OFFSET_USED = 4;

// Scanner description (find record).
inline constexpr size_t SCAN_FIND_OFFSET_NAME = 8;  // UTF-16, 12 units with the NUL ("SCN1:")
inline constexpr size_t SCAN_FIND_NAME_UNITS = 12;
inline constexpr size_t SCAN_FIND_OFFSET_FRIENDLY_NAME = 32;  // UTF-16, 260 units with the NUL
inline constexpr size_t SCAN_FIND_FRIENDLY_NAME_UNITS = 260;
inline constexpr size_t SCAN_FIND_OFFSET_KIND = 1072;  // 32-bit kind flags; present when used >= 1076
inline constexpr DWORD SCAN_KIND_BUILT_IN = 0x10000;
inline constexpr DWORD SCAN_KIND_WIRELESS = 0x40000;

// Decoder list: 32-bit count at 8, then up to 128 one-byte decoder identifiers at 12.
inline constexpr size_t SCAN_DECODER_LIST_OFFSET_COUNT = 8;
inline constexpr size_t SCAN_DECODER_LIST_OFFSET_IDS = 12;
inline constexpr size_t SCAN_DECODER_LIST_MAX = 128;

// Decoder parameters: 12 minimum label length, 16 maximum, 20 + 4n parameter n (n < 20).
inline constexpr size_t SCAN_DECODER_OFFSET_MIN_LENGTH = 12;
inline constexpr size_t SCAN_DECODER_OFFSET_MAX_LENGTH = 16;
inline constexpr size_t SCAN_DECODER_OFFSET_PARAMS = 20;
// UPC/EAN parameters: 8 + 4n parameter n (n < 12).
inline constexpr size_t SCAN_UPCEAN_OFFSET_PARAMS = 8;
// Scan parameters: CodeID, ScanType, the local feedback switch, then four feedback groups
// (three good-decode, one bad-decode) of beep time, beep frequency, LED time (ms, Hz, ms)
// and a wave file name of 260 UTF-16 units with its NUL.
inline constexpr size_t SCAN_SCAN_OFFSET_CODE_ID = 8;
inline constexpr size_t SCAN_SCAN_OFFSET_SCAN_TYPE = 12;
inline constexpr size_t SCAN_SCAN_OFFSET_LOCAL_FEEDBACK = 16;
inline constexpr size_t SCAN_SCAN_FEEDBACK_GROUPS[] = {20, 552, 1084, 1616};
inline constexpr size_t SCAN_SCAN_FEEDBACK_GROUP_SIZE = 532;
inline constexpr size_t SCAN_FEEDBACK_OFFSET_BEEP_TIME = 0;
inline constexpr size_t SCAN_FEEDBACK_OFFSET_BEEP_FREQUENCY = 4;
inline constexpr size_t SCAN_FEEDBACK_OFFSET_LED_TIME = 8;
inline constexpr size_t SCAN_FEEDBACK_OFFSET_WAVE_FILE = 12;
inline constexpr size_t SCAN_FEEDBACK_WAVE_FILE_UNITS = 260;
// Reader and interface parameters: 8 the type, 12 + 4n parameter n.
inline constexpr size_t SCAN_READER_OFFSET_TYPE = 8;
inline constexpr size_t SCAN_READER_OFFSET_PARAMS = 12;
inline constexpr size_t SCAN_INTERFACE_OFFSET_TYPE = 8;
inline constexpr size_t SCAN_INTERFACE_OFFSET_PARAMS = 12;
inline constexpr size_t SCAN_INTERFACE_MAX_PARAMS = 20;
// Device information: 140 the upper limit of reader parameter 3 for reader type 0; 176 not
// 0 when the scanner supports DPM mode.
inline constexpr size_t SCAN_DEVICE_INFO_OFFSET_READER_LIMIT = 140;
inline constexpr size_t SCAN_DEVICE_INFO_OFFSET_DPM = 176;
// VKN attribute record: 8 attribute number, 12 type letter, 16 property byte (bit 1: can be
// set), 20 the value; for the types S and A, 20 a 16-bit length (UTF-16 units or bytes) and
// 24 a pointer (pointer-sized) to a buffer of that length.
inline constexpr size_t SCAN_VKN_OFFSET_ID = 8;
inline constexpr size_t SCAN_VKN_OFFSET_TYPE = 12;
inline constexpr size_t SCAN_VKN_OFFSET_PROPERTY = 16;
inline constexpr size_t SCAN_VKN_OFFSET_VALUE = 20;
inline constexpr size_t SCAN_VKN_OFFSET_BUFFER = 24;
inline constexpr BYTE SCAN_VKN_SETTABLE = 2;

// Label buffer (allocated and filled by the library). 32-bit little-endian words.
inline constexpr size_t SCAN_LABEL_OFFSET_DATA_AREA = 8;    // size of the data area in bytes
inline constexpr size_t SCAN_LABEL_OFFSET_DATA = 12;        // offset of the label data; 152 when used < 16
inline constexpr size_t SCAN_LABEL_OFFSET_LENGTH = 16;      // UTF-16 units (text) or bytes; 0 when used < 20
inline constexpr size_t SCAN_LABEL_OFFSET_TEXT_FLAG = 28;   // 1 text buffer, 0 binary buffer
inline constexpr size_t SCAN_LABEL_OFFSET_TYPE = 32;        // label type (decoder code); 255 when used < 36
inline constexpr size_t SCAN_LABEL_OFFSET_MULTIPART = 124;  // not 0: the label has segments
inline constexpr size_t SCAN_LABEL_OFFSET_SEGMENT_COUNT = 136;
inline constexpr size_t SCAN_LABEL_OFFSET_SEGMENTS = 140;  // offset of the first segment
inline constexpr size_t SCAN_LABEL_DEFAULT_DATA_OFFSET = 152;
// A segment: 1 unused byte, a 16-bit big-endian length, then that many bytes of data.
inline constexpr size_t SCAN_SEGMENT_HEADER = 3;

// Entry signatures, looked up by these names:
//   "SCAN_FindFirst_W" "SCAN_FindNext_W" "SCAN_FindClose" "SCAN_Open" "SCAN_Enable"
//   "SCAN_Disable" "SCAN_Flush" "SCAN_Close" "SCAN_AllocateBuffer_W"
//   "SCAN_DeallocateBuffer_W" "SCAN_ReadLabelWait_W" "SCAN_SetSoftTrigger"
//   "SCAN_RegisterScanMessage" "SCAN_DeregisterScanMessage" "SCAN_GetSupportedDecoders"
//   "SCAN_GetEnabledDecoders" "SCAN_SetEnabledDecoders" "SCAN_GetDecoderParams"
//   "SCAN_SetDecoderParams" "SCAN_GetUPCEANParams" "SCAN_SetUPCEANParams"
//   "SCAN_GetReaderParams" "SCAN_SetReaderParams" "SCAN_GetInterfaceParams"
//   "SCAN_SetInterfaceParams" "SCAN_GetScanParameters_W" "SCAN_SetScanParameters_W"
//   "SCAN_GetDeviceInfo" "SCAN_VKNGetSupportedAttributes" "SCAN_VKNGetAttribute"
//   "SCAN_VKNSetAttribute"
using ScanFindFirstEntry = DWORD (*)(void* findRecord, SCAN_FIND_HANDLE* findHandle);
using ScanFindNextEntry = DWORD (*)(void* findRecord, SCAN_FIND_HANDLE findHandle);
using ScanFindCloseEntry = DWORD (*)(SCAN_FIND_HANDLE findHandle);
using ScanOpenEntry = DWORD (*)(LPCWSTR name, SCAN_HANDLE* handle);
using ScanHandleEntry = DWORD (*)(SCAN_HANDLE handle);  // Enable, Disable, Flush, Close, DeregisterScanMessage
// text: 1 for a text (UTF-16) buffer, 0 for bytes; size: data area in bytes. Null on
// failure with the reason as the last error.
using ScanAllocateBufferEntry = void* (*)(BOOL text, DWORD size);
using ScanDeallocateBufferEntry = DWORD (*)(void* labelBuffer);
// timeout in ms; 0 waits until a label arrives or the read is ended (Flush, Close).
using ScanReadLabelWaitEntry = DWORD (*)(SCAN_HANDLE handle, void* labelBuffer, DWORD timeout);
using ScanSetSoftTriggerEntry = DWORD (*)(SCAN_HANDLE handle, DWORD* pull);  // 1 pull, 0 release
using ScanRegisterScanMessageEntry = DWORD (*)(SCAN_HANDLE handle, HWND window, UINT message);
using ScanRecordEntry = DWORD (*)(SCAN_HANDLE handle, void* record);  // the Get/Set pairs of one record
using ScanDecoderRecordEntry = DWORD (*)(SCAN_HANDLE handle, BYTE* decoder, void* record);
using ScanVknSupportedEntry = DWORD (*)(SCAN_HANDLE handle, DWORD* attributes, DWORD* count);
using ScanVknGetEntry = DWORD (*)(SCAN_HANDLE handle, DWORD reserved, void* attributeRecord);
using ScanVknSetEntry = DWORD (*)(SCAN_HANDLE handle, void* attributeRecord);
