// The device's input-method and shell input-context services, as two stand-in
// libraries in \Windows: Coredll.dll (SipGetCurrentIM, SipSetCurrentIM) and
// aygshell.dll (SHGetInputContext, SHSetInputContext). Callers load the libraries by
// name and look the entries up with GetProcAddressW; the types below are what those
// entries take.
//
// The virtual device has no soft input panel and no word suggestion of its own, so the
// services only keep what they are told, per process: the current input method's
// identifier, and each window's input-context features (word suggestion starts on).
// They change nothing that an application receives.
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"
#include "Windows/PlatformWindows.h"

// A class identifier, laid out as on the device.
struct CLSID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

// Input-context features.
#define SHIC_FEATURE_RESTOREDEFAULT 0u
#define SHIC_FEATURE_AUTOCORRECT 1u
#define SHIC_FEATURE_AUTOSUGGEST 2u
#define SHIC_FEATURE_HAVETRAILER 3u
#define SHIC_FEATURE_CLASS 4u

#ifndef S_OK
#define S_OK (static_cast<HRESULT>(0))
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG (static_cast<HRESULT>(0x80070057L))
#endif

// Coredll.dll: the current input method. FALSE for a null identifier.
using SipGetCurrentIMFunction = BOOL (*)(CLSID* id);
using SipSetCurrentIMFunction = BOOL (*)(CLSID* id);

// aygshell.dll: a window's input-context feature as a 32-bit value. SHGetInputContext
// wants *size of at least 4 and sets it to 4; E_INVALIDARG for a null window, value or
// size, a short size, or a feature other than 1 to 3.
using SHGetInputContextFunction = HRESULT (*)(HWND window, DWORD feature, void* value, DWORD* size);
using SHSetInputContextFunction = HRESULT (*)(HWND window, DWORD feature, const void* value);
