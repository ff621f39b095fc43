// The test libraries' factory: creation by table row, destruction through the
// plug-in's destructor.
#include "CTestClassFactory.h"

// Walks a row table that ends with a null id, constructs a module through the function of its row
// and deletes objects through their interface pointers. The creating calls answer 0 even when
// nothing was made, so only *out tells the caller whether there is an instance.
uint32_t CTestClassFactory::CreateLogger(IServiceModule** out) {
  if (out != nullptr) *out = nullptr;  // the test libraries have no service modules
  return 0;
}

uint32_t CTestClassFactory::CreateFeedback(IServiceModule** out) {
  if (out != nullptr) *out = nullptr;
  return 0;
}

uint32_t CTestClassFactory::CreatePlugIn(const ModuleId* id, IPlugIn** out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  if (id == nullptr) return 0;
  // The first row with a matching id ends the search, even if its create function is null; *out
  // then stays null.
  for (const TestModuleRow* row = m_rows; row->id != nullptr; ++row) {
    if (ModuleIdFromText(row->id) == *id) {
      if (row->create != nullptr) *out = row->create();
      break;
    }
  }
  return 0;
}

uint32_t CTestClassFactory::DestroyLogger(IServiceModule* module) {
  delete module;
  return 0;
}

uint32_t CTestClassFactory::DestroyFeedback(IServiceModule* module) {
  delete module;
  return 0;
}

uint32_t CTestClassFactory::DestroyPlugIn(const ModuleId*, IPlugIn* plugin) {
  delete plugin;
  return 0;
}

uint32_t CTestClassFactory::GetModuleCount() {
  uint32_t count = 0;
  for (const TestModuleRow* row = m_rows; row->id != nullptr; ++row) ++count;
  return count;
}
