// CBuiltInClassFactory: the engine's own IOVClassFactory, which serves the ten modules
// built into the engine program. It holds no data; the plug-in manager registers it
// first and frees it like a library's factory. GetBuiltInModuleTable is its module
// table (ten rows and the all-zero end row).
#pragma once

#include <cstdint>

#include "IOVClassFactory.h"
#include "IPlugIn.h"
#include "IServiceModule.h"
#include "ModuleDescriptor.h"

// The built-in table, filled on first use: QUEUE, SCANNER, KEYSTROKE, NGOVLOGGER,
// NGOVFEEDBAK, KLTPLUGIN, PRFIXSUFIX, SERIAL, CLIPBOARD, MSR, then the end row.
const ModuleDescriptor* GetBuiltInModuleTable();

class CBuiltInClassFactory final : public IOVClassFactory {
public:
  // Each clears *out, then stores a new module (null when the identifier is not served
  // or the module's class is not part of this build). Return 0.
  uint32_t CreateLogger(IServiceModule** out) override;
  uint32_t CreateFeedback(IServiceModule** out) override;
  uint32_t CreatePlugIn(const ModuleId* id, IPlugIn** out) override;
  // Destroy the module through its destructor; a null module is left alone. Return 0.
  uint32_t DestroyLogger(IServiceModule* module) override;
  uint32_t DestroyFeedback(IServiceModule* module) override;
  uint32_t DestroyPlugIn(const ModuleId* id, IPlugIn* plugin) override;
  const ModuleDescriptor* GetModuleTable() override;
  uint32_t GetModuleCount() override;  // 10

  // For the module of that identifier: destroys the object in the holder when there is
  // one (and clears the holder), otherwise stores a new one. Plug-ins and service
  // modules have a holder each, so a plug-in identifier never yields a service module
  // and the reverse. An identifier that matches no module leaves the holder unchanged.
  static void CreateOrDestroy(const ModuleId& id, IPlugIn** holder);
  static void CreateOrDestroy(const ModuleId& id, IServiceModule** holder);
};
