// Local memory blocks of the platform layer: the memory handles that SetClipboardData
// takes and GetClipboardData gives.
//
// Every block is fixed: the handle is the block's address, so callers write through it
// directly. The layer keeps a list of the blocks of the process, so a handle that
// LocalAlloc did not give is refused (ERROR_INVALID_HANDLE) and never read.
#pragma once

#include "Base/PlatformTypes.h"

using HLOCAL = HANDLE;

#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u  // accepted; the block is fixed all the same
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

extern "C" {
// A block of bytes bytes (zeroed with LMEM_ZEROINIT); null with ERROR_NOT_ENOUGH_MEMORY
// or, for other flags, ERROR_INVALID_PARAMETER.
HLOCAL LocalAlloc(UINT flags, size_t bytes);
// Null on success; the handle itself with ERROR_INVALID_HANDLE when it is no block.
HLOCAL LocalFree(HLOCAL block);
// The block's size in bytes; 0 with ERROR_INVALID_HANDLE when it is no block.
size_t LocalSize(HLOCAL block);
}
