// A device library with resources of its own, for the resource tests. It keeps the
// instance its DllMain is given and loads its strings through it, as the system's
// libraries do.
#include "Modules/PlatformModules.h"
#include "Resources/PlatformResources.h"

namespace {

HINSTANCE g_instance = nullptr;

}  // namespace

extern "C" ORVANE_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_instance = module;
  return TRUE;
}

extern "C" ORVANE_EXPORT HINSTANCE ResourcesTestLibraryInstance() { return g_instance; }

extern "C" ORVANE_EXPORT int ResourcesTestLibraryLoadString(UINT id, LPWSTR buffer, int bufferMax) {
  return LoadStringW(g_instance, id, buffer, bufferMax);
}
