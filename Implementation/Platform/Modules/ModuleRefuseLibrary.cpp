// A device library whose DllMain refuses to be loaded, for the module tests.
#include "Modules/PlatformModules.h"

extern "C" ORVANE_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
}

extern "C" ORVANE_EXPORT int OVModRefuseValue() { return 7; }
