// The engine's built-in module factory: one table row per built-in module with the
// function that constructs it. A module whose class is not part of the build yet has
// no construction function: its row is registered, but it has no instance.
#include "CBuiltInClassFactory.h"

#include <array>
#include <cstddef>
#include <new>

#include "BasicFormat/CBasicFormatPlugIn.h"
#include "CFeedbackModule.h"
#include "CLogger.h"
#include "Clipboard/CClipboardPlugIn.h"
#include "KeyStroke/CKeystrokePlugIn.h"
#include "ModuleNames.h"
#include "Queue/CQueuePlugIn.h"
#include "Scanner/CScannerPlugIn.h"

namespace {

// A row fills at most one of the two function pointers, and that choice decides which
// CreateOrDestroy overload can build the module. The other overload finds null and leaves the
// holder empty.
struct BuiltInModule {
  const char* id;
  uint32_t kind;
  const WCHAR* name;
  IPlugIn* (*newPlugIn)();          // kinds 4, 10, 11, 12
  IServiceModule* (*newService)();  // kinds 2, 3
};

// Construction functions for the rows below: NewPlugIn<CQueuePlugIn>, NewService<CLogger>.
template <class T> [[maybe_unused]] IPlugIn* NewPlugIn() { return new (std::nothrow) T(); }
// The nothrow form turns a failed allocation into a null pointer, which reaches the caller as a
// module without an instance rather than as an exception crossing the factory interface.
template <class T> [[maybe_unused]] IServiceModule* NewService() { return new (std::nothrow) T(); }

// Adding a module's class to the build: put its construction function into its row.
constexpr BuiltInModule kBuiltInModules[] = {
    {ModuleNames::kQueue, KindQueue, u"Queue Plug-In", NewPlugIn<CQueuePlugIn>, nullptr},
    {ModuleNames::kScanner, KindInput, u"Scanner", NewPlugIn<CScannerPlugIn>, nullptr},
    {ModuleNames::kKeystroke, KindOutput, u"KeyStroke", NewPlugIn<CKeystrokePlugIn>, nullptr},
    {ModuleNames::kLogger, KindLogger, u"Logger Module", nullptr, NewService<CLogger>},
    {ModuleNames::kFeedback, KindFeedback, u"Feedback Module", nullptr, NewService<CFeedbackModule>},
    {ModuleNames::kAdvancedFormat, KindProcess, u"Advanced (KLT)", nullptr, nullptr},  // CKLTPlugIn
    {ModuleNames::kBasicFormat, KindProcess, u"Basic format", NewPlugIn<CBasicFormatPlugIn>, nullptr},
    {ModuleNames::kSerial, KindInput, u"Serial", nullptr, nullptr},  // CSerialPlugIn
    {ModuleNames::kClipboard, KindOutput, u"Clipboard", NewPlugIn<CClipboardPlugIn>, nullptr},
    {ModuleNames::kMsr, KindInput, u"MSR", nullptr, nullptr},  // CMSRPlugIn
};
// Counts the real rows only; the table handed out is one row longer for its end mark.
constexpr size_t kModuleCount = std::size(kBuiltInModules);

// Compares identifiers, not texts, and gives null for an identifier without a row. Callers must
// test for that before they use the row.
const BuiltInModule* FindBuiltIn(const ModuleId& id) {
  for (const BuiltInModule& module : kBuiltInModules) {
    if (ModuleIdFromText(module.id) == id) return &module;
  }
  return nullptr;
}

const ModuleId kLoggerId = ModuleIdFromText(ModuleNames::kLogger);
const ModuleId kFeedbackId = ModuleIdFromText(ModuleNames::kFeedback);

}  // namespace

// The rows are built once, on the first call, and later calls return the same address. Callers may
// keep the pointer, and the names in it point to string literals that live as long as the program.
const ModuleDescriptor* GetBuiltInModuleTable() {
  static const std::array<ModuleDescriptor, kModuleCount + 1> table = [] {
    std::array<ModuleDescriptor, kModuleCount + 1> rows{};  // the last row stays all zero
    for (size_t i = 0; i < kModuleCount; ++i) {
      rows[i] = ModuleDescriptor{ModuleIdFromText(kBuiltInModules[i].id), OrvaneModuleVersion, kBuiltInModules[i].kind,
                                 kBuiltInModules[i].name};
    }
    return rows;
  }();
  return table.data();
}

// The holder's content selects the action, so a creating caller must pass a null holder: a
// leftover value would be deleted as if it were a module. The identifier must be known for
// destruction too, otherwise the object stays alive.
void CBuiltInClassFactory::CreateOrDestroy(const ModuleId& id, IPlugIn** holder) {
  const BuiltInModule* module = FindBuiltIn(id);
  if (module == nullptr || holder == nullptr) return;
  if (*holder != nullptr) {
    delete *holder;
    *holder = nullptr;
  } else if (module->newPlugIn != nullptr) {
    *holder = module->newPlugIn();
  }
}

// Works as the plug-in overload does, but builds through newService. The identifier of a plug-in
// row finds null there, and the holder stays null.
void CBuiltInClassFactory::CreateOrDestroy(const ModuleId& id, IServiceModule** holder) {
  const BuiltInModule* module = FindBuiltIn(id);
  if (module == nullptr || holder == nullptr) return;
  if (*holder != nullptr) {
    delete *holder;
    *holder = nullptr;
  } else if (module->newService != nullptr) {
    *holder = module->newService();
  }
}

// Clearing the result first is what makes CreateOrDestroy construct: the caller's variable may
// hold anything on entry, and a value other than null would be deleted.
uint32_t CBuiltInClassFactory::CreateLogger(IServiceModule** out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  CreateOrDestroy(kLoggerId, out);
  return 0;
}

uint32_t CBuiltInClassFactory::CreateFeedback(IServiceModule** out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  CreateOrDestroy(kFeedbackId, out);
  return 0;
}

uint32_t CBuiltInClassFactory::CreatePlugIn(const ModuleId* id, IPlugIn** out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  // A null identifier still leaves the cleared result behind, so the caller reads null and not its
  // old value.
  if (id != nullptr) CreateOrDestroy(*id, out);
  return 0;
}

// A null module must not reach CreateOrDestroy, which would construct a new one.
uint32_t CBuiltInClassFactory::DestroyLogger(IServiceModule* module) {
  // The address passed is that of the parameter, so only this local copy is cleared. The caller's
  // own pointer keeps the old address, and the caller has to null it.
  if (module != nullptr) CreateOrDestroy(kLoggerId, &module);
  return 0;
}

uint32_t CBuiltInClassFactory::DestroyFeedback(IServiceModule* module) {
  if (module != nullptr) CreateOrDestroy(kFeedbackId, &module);
  return 0;
}

uint32_t CBuiltInClassFactory::DestroyPlugIn(const ModuleId* id, IPlugIn* plugin) {
  // The identifier must be one of the table's, although the delete itself does not depend on which
  // row it names.
  if (id != nullptr && plugin != nullptr) CreateOrDestroy(*id, &plugin);
  return 0;
}

const ModuleDescriptor* CBuiltInClassFactory::GetModuleTable() { return GetBuiltInModuleTable(); }

// Walks to the all-zero identifier instead of returning kModuleCount, so it agrees with what a
// reader of the table sees. A row with a null identifier in the middle would end the count early.
uint32_t CBuiltInClassFactory::GetModuleCount() {
  uint32_t count = 0;
  for (const ModuleDescriptor* row = GetBuiltInModuleTable(); !IsNullModuleId(row->Id); ++row) ++count;
  return count;
}
