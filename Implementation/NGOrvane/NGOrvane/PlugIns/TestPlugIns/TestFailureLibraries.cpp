// The failure libraries of the plug-in manager's tests, one per build definition:
// OV_TEST_NO_EXPORT exports something else than GetOVClassFactory,
// OV_TEST_NULL_FACTORY answers null from it, OV_TEST_UNRESOLVED needs a symbol that no
// library defines, so loading it fails.
#include "IOVClassFactory.h"

#if defined(OV_TEST_NO_EXPORT)
OV_PLUGIN_EXPORT int GetOVClassFactoryMissing() { return 1; }
#elif defined(OV_TEST_NULL_FACTORY)
OV_PLUGIN_EXPORT IOVClassFactory* GetOVClassFactory() { return nullptr; }
#elif defined(OV_TEST_UNRESOLVED)
extern "C" IOVClassFactory* OVTestSymbolThatNoLibraryDefines();
OV_PLUGIN_EXPORT IOVClassFactory* GetOVClassFactory() { return OVTestSymbolThatNoLibraryDefines(); }
#endif
