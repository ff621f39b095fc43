// A tiny device library for the module tests. The build lays it out under several
// device names; OVModTestValue tells which copy was loaded (OV_MODULE_TEST_VALUE).
// DllMain counts its attach calls and records detaches in the environment, which
// outlives the library.
#include <cstdlib>
#include <string>

#include "Modules/PlatformModules.h"

namespace {
int g_attaches = 0;
}

extern "C" ORVANE_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) ++g_attaches;
  if (reason == DLL_PROCESS_DETACH) {
    const char* before = std::getenv("OV_MODTEST_DETACHES");
    const int count = before != nullptr ? std::atoi(before) : 0;
    setenv("OV_MODTEST_DETACHES", std::to_string(count + 1).c_str(), 1);
  }
  return TRUE;
}

extern "C" ORVANE_EXPORT int OVModTestValue() { return OV_MODULE_TEST_VALUE; }

extern "C" ORVANE_EXPORT int OVModTestAttaches() { return g_attaches; }

// Not exported: GetProcAddressW must not find it.
extern "C" int OVModTestHidden() { return 99; }
