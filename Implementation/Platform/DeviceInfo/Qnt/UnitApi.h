// The unit-identifier entries of the maker's QNT library (QNTAPI32.DLL) as the system
// calls them. Both take a size-headed record and answer 0 for success.
#pragma once

#include "Base/PlatformTypes.h"

constexpr DWORD QNT_SUCCESS = 0;
constexpr DWORD QNT_E_INVALID_PARAMETER = 0x80000057;
constexpr DWORD QNT_E_NOT_AVAILABLE = 0x80004005;

// The electronic serial number: a NUL-terminated text in the room after the header.
struct QNT_ESN_RECORD {
  DWORD AllocatedSize;  // the record's size: 52
  DWORD UsedSize;       // in: 8; out: 8 plus the text's bytes with its terminator
  WCHAR Text[22];
};

// The unique unit identifier: UsedSize - 8 bytes after the header.
struct QNT_UNIT_ID_RECORD {
  DWORD AllocatedSize;  // the record's size: 32
  DWORD UsedSize;       // in: 8; out: 8 plus the number of identifier bytes
  BYTE Id[24];
};

using QntGetEsnEntry = DWORD (*)(QNT_ESN_RECORD* record);
using QntGetUniqueUnitIdExEntry = DWORD (*)(QNT_UNIT_ID_RECORD* record);
