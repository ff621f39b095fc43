// IOVClassFactory: creates and destroys the modules of one plug-in library (or the
// engine's built-in modules). A library returns its factory from the export
// GetOVClassFactory. The factory has no virtual destructor: the plug-in manager frees a
// factory object's memory with ::operator delete without running a destructor, so a
// factory must be trivially destructible and allocated with plain new.
#pragma once

#include <cstdint>

#include "ModuleDescriptor.h"

class IPlugIn;
class IServiceModule;

class IOVClassFactory {
public:
  virtual uint32_t CreateLogger(IServiceModule** out) = 0;
  virtual uint32_t CreateFeedback(IServiceModule** out) = 0;
  virtual uint32_t CreatePlugIn(const ModuleId* id, IPlugIn** out) = 0;
  virtual uint32_t DestroyLogger(IServiceModule* module) = 0;
  virtual uint32_t DestroyFeedback(IServiceModule* module) = 0;
  virtual uint32_t DestroyPlugIn(const ModuleId* id, IPlugIn* plugin) = 0;
  virtual const ModuleDescriptor* GetModuleTable() = 0;
  virtual uint32_t GetModuleCount() = 0;

protected:
  IOVClassFactory() = default;
  ~IOVClassFactory() = default;
  IOVClassFactory(const IOVClassFactory&) = default;
  IOVClassFactory& operator=(const IOVClassFactory&) = default;
};

// The one export of a plug-in library.
#define OV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
using GetOVClassFactoryProc = IOVClassFactory* (*)();
