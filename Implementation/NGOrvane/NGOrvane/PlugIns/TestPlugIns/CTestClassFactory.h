// CTestClassFactory: the factory of a test plug-in library. It serves the rows of the
// library's module table; a row without a construction function gets no instance.
// The plug-in manager frees the object with ::operator delete and no destructor call,
// so it holds nothing but its table pointer.
#pragma once

#include <cstdint>

#include "PlugInContract.h"

struct TestModuleRow {
  const char* id;
  uint32_t version;
  uint32_t kind;
  const WCHAR* name;
  IPlugIn* (*create)();  // null: the factory creates nothing for this row
};

class CTestClassFactory final : public IOVClassFactory {
public:
  // rows ends with a row whose id is null; table is the same rows as descriptors.
  CTestClassFactory(const TestModuleRow* rows, const ModuleDescriptor* table) : m_rows(rows), m_table(table) {}

  uint32_t CreateLogger(IServiceModule** out) override;
  uint32_t CreateFeedback(IServiceModule** out) override;
  uint32_t CreatePlugIn(const ModuleId* id, IPlugIn** out) override;
  uint32_t DestroyLogger(IServiceModule* module) override;
  uint32_t DestroyFeedback(IServiceModule* module) override;
  uint32_t DestroyPlugIn(const ModuleId* id, IPlugIn* plugin) override;
  const ModuleDescriptor* GetModuleTable() override { return m_table; }
  uint32_t GetModuleCount() override;

private:
  const TestModuleRow* m_rows;
  const ModuleDescriptor* m_table;
};
