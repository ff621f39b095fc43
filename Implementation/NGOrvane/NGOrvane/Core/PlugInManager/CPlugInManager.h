// CPlugInManager: knows every module the engine can use. Init registers the engine's
// built-in factory, then the factory of every plug-in library in the PlugIns folder of
// the program folder, builds one registry of module descriptors from their tables (less
// the modules the registry's exclusion list names) and creates one instance of every
// registered module. The engine then takes the logger, the feedback module and plug-ins
// from it by identifier; Release destroys every instance through the factory that made
// it, and destruction unloads the libraries.
//
//   CPlugInManager manager;
//   manager.Init(0);
//   IServiceModule* logger = manager.GetLogger();
//   IPlugIn* scanner = manager.GetPlugIn(&scannerId);   // what a Router loads
//   ...
//   manager.Release();
//
// One per process, used on the engine's main thread only; there is no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Base/PlatformTypes.h"
#include "IOVClassFactory.h"
#include "IPlugIn.h"
#include "IServiceModule.h"
#include "ModuleDescriptor.h"
#include "ModuleId.h"

class CXmlNode;

class CPlugInManager {
public:
  // One registered factory. The built-in factory has no file name and no module handle.
  struct LibraryEntry {
    std::u16string FileName;  // as found in the PlugIns folder (or as given); empty for built-in
    HMODULE Module = nullptr;
    IOVClassFactory* Factory = nullptr;
    bool IsBuiltIn() const { return Module == nullptr; }
  };

  // One registered module, in registration order.
  struct ModuleEntry {
    ModuleId Id{};
    uint32_t Version = 0;
    uint32_t Kind = 0;           // ModuleKind
    std::u16string Name;         // display name
    std::u16string LibraryName;  // empty for built-in modules
    bool BuiltIn = true;
    IPlugIn* PlugIn = nullptr;          // kinds 4, 10, 11, 12
    IServiceModule* Service = nullptr;  // kinds 2, 3
    bool HasInstance() const { return PlugIn != nullptr || Service != nullptr; }
  };

  // Reads the exclusion list and DefaultInput / DefaultOutput from the registry.
  CPlugInManager();
  CPlugInManager(const CPlugInManager&) = delete;
  CPlugInManager& operator=(const CPlugInManager&) = delete;

  // The first five operations follow the service-module interface's order.
  // Built-in factory, plug-in libraries, then one instance of every module. Returns 0.
  virtual uint32_t Init(uint32_t reserved);
  // Destroys every instance through its factory and empties the module registry. Returns 0.
  virtual uint32_t Release();
  virtual const WCHAR* GetName();  // null
  virtual uint32_t GetVersion();   // OrvaneModuleVersion
  virtual uint32_t GetType();      // 0
  // Unloads the libraries and frees every factory object (without a destructor call).
  virtual ~CPlugInManager();

  // The logger (NGOVLOGGER, kind 2) or the feedback module (NGOVFEEDBAK, kind 3),
  // created when it has no instance yet; null when not registered or not creatable.
  IServiceModule* GetLogger();
  IServiceModule* GetFeedbackModule();
  // The instance of the first module with that identifier when it is a plug-in (kind 4,
  // 10, 11 or 12); null otherwise. Nothing is created here.
  IPlugIn* GetPlugIn(const ModuleId* id);

  // Definition document rows: the Log and Feedback elements, and PlugIns/Input, Output,
  // Process. 1 when written, 0 for a null root.
  uint32_t WriteServiceDefinitions(CXmlNode* root);
  uint32_t WritePlugInsDefinition(CXmlNode* root);

  // Registers a factory: null for the built-in one, a file name (looked for in the
  // PlugIns folder) or a device path beginning with a backslash. 1 when the library is
  // (or already was) registered, 0 when it was skipped (the reason is logged).
  uint32_t LoadPlugInLibrary(const WCHAR* fileName);

  // Identifier texts of the default input and output ("SCANNER", "KEYSTROKE").
  const WCHAR* GetDefaultInput() const { return m_defaultInput; }
  const WCHAR* GetDefaultOutput() const { return m_defaultOutput; }

  // Read-only views for the engine's status and for tests.
  const std::vector<LibraryEntry>& GetLibraries() const { return m_libraries; }
  const std::vector<ModuleEntry>& GetModules() const { return m_modules; }
  const std::vector<std::u16string>& GetExcludeList() const { return m_excludeList; }
  // The first registered module with that identifier, or null.
  const ModuleEntry* FindModule(const ModuleId& id) const;

private:
  void ReadExcludeList();
  void ScanPlugInFolder();
  void RegisterFactory(const LibraryEntry& library);
  bool IsExcluded(const ModuleId& id) const;
  void CreateAllModules();
  bool CreateModule(ModuleEntry& module);
  bool DestroyModule(ModuleEntry& module);
  void ReleaseAll();
  void RemoveUnknownPlugIns(CXmlNode* category);
  LibraryEntry* FindLibrary(const std::u16string& fileName, bool builtIn);
  ModuleEntry* FindModuleEntry(const ModuleId& id);

  std::vector<LibraryEntry> m_libraries;
  std::vector<ModuleEntry> m_modules;
  std::vector<std::u16string> m_excludeList;
  WCHAR m_defaultInput[12] = {};
  WCHAR m_defaultOutput[12] = {};
};
