// COM initialisation of the engine's main thread. The engine itself makes no COM call;
// the components that will (the control API server's clients live in other processes)
// need nothing of it on this device, so initialisation only records that it was asked.
#pragma once

#include "Base/PlatformTypes.h"

namespace ComStandIn {

inline constexpr DWORD COINIT_MULTITHREADED = 0;
inline constexpr HRESULT kOk = 0;  // S_OK

// Success (S_OK) on every call; the thread needs no apartment here.
inline HRESULT CoInitializeEx(void* reserved, DWORD flags) {
  static_cast<void>(reserved);
  static_cast<void>(flags);
  return kOk;
}

inline void CoUninitialize() {}

}  // namespace ComStandIn
