// The interface of the maker's OEM library PXD.DLL as the system calls it: the
// device's OEM version and build number. Both entries answer non-zero for success.
#pragma once

#include "Base/PlatformTypes.h"

using PxdGetOemVersionNumberEntry = BOOL (*)(WORD* major, WORD* minor);
using PxdGetOemBuildNumberEntry = BOOL (*)(DWORD* build);
