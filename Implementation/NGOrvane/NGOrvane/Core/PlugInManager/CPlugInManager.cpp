// The plug-in manager: registering the built-in factory and the plug-in libraries of
// the PlugIns folder, the module registry with its exclusion list, one instance per
// module, and the module rows of the definition document.
#include "CPlugInManager.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "CBuiltInClassFactory.h"
#include "CXmlNode.h"
#include "EngineLog.h"
#include "EngineUtilities.h"
#include "FileNames.h"
#include "Files/PlatformFiles.h"
#include "ModuleNames.h"
#include "Modules/PlatformModules.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "Text/PlatformText.h"

namespace {

using RegistryNames::kPlugInsKey;
// GetProcAddress compares export names exactly, including case, so a library must export precisely
// this name.
constexpr const char* kFactoryExport = "GetOVClassFactory";
// The size in bytes of m_defaultInput and m_defaultOutput, 12 units of 2 bytes = 24 with the
// terminator. It has to change together with those arrays.
constexpr uint32_t kDefaultNameBytes = 12 * sizeof(WCHAR);

const ModuleId kLoggerId = ModuleIdFromText(ModuleNames::kLogger);
const ModuleId kFeedbackId = ModuleIdFromText(ModuleNames::kFeedback);

// These kinds keep their instance in ModuleEntry::PlugIn; the logger and the feedback module use
// Service. A kind in neither group is registered but never gets an instance.
bool IsPlugInKind(uint32_t kind) {
  return kind == KindQueue || kind == KindInput || kind == KindOutput || kind == KindProcess;
}

bool SameFileName(const std::u16string& a, const std::u16string& b) { return Platform::CompareNoCase(a, b) == 0; }

// A handle for one look-up, released with the node that made it.
class CNodeHandle {
public:
  // The owner must outlive this object, because the destructor releases through it. A failed
  // CreateHandle leaves null, so users test the object before they use it.
  explicit CNodeHandle(CXmlNode* owner) : m_owner(owner), m_node(owner->CreateHandle()) {}
  ~CNodeHandle() {
    if (m_node != nullptr) m_owner->ReleaseHandle(m_node);
  }
  // A copy would release the same handle a second time.
  CNodeHandle(const CNodeHandle&) = delete;
  CNodeHandle& operator=(const CNodeHandle&) = delete;
  CXmlNode* operator->() const { return m_node; }
  CXmlNode* Get() const { return m_node; }
  explicit operator bool() const { return m_node != nullptr; }

private:
  CXmlNode* m_owner;
  CXmlNode* m_node;
};

// The child of that name, appended when there is none.
bool FindOrAddChild(CXmlNode* parent, CXmlNode* out, const char* name) {
  // The child is appended only when the search fails. On success out stands on the child in either
  // case, so callers need not know whether it is new.
  return parent->FindChild(out, name) != 0 || parent->AddChild(out, name, nullptr) != 0;
}

// The first "PlugIn" child whose "id" is exactly idText.
bool FindPlugInElement(CXmlNode* category, CXmlNode* out, const char* idText) {
  // The count can be taken once because the loop changes no children.
  const int32_t count = category->GetChildCount();
  for (int32_t i = 0; i < count; ++i) {
    if (category->GetChild(out, i) == 0) continue;
    const char* id = out->GetAttribute("id", nullptr);
    // On a match out is left standing on the element found, and the caller goes on using it.
    // Without a match out stands on whichever child was read last and must be set anew.
    if (out->IsName("PlugIn") != 0 && id != nullptr && std::strcmp(id, idText) == 0) return true;
  }
  return false;
}

// "lib" (library modules only), "id", "desc" and "version" of a module row.
void WriteModuleRow(CXmlNode* element, const CPlugInManager::ModuleEntry& module) {
  if (!module.BuiltIn) element->SetAttributeW("lib", module.LibraryName.c_str(), 1);
  char id[12];
  ModuleIdToText(module.Id, id);
  element->SetAttribute("id", id, 1);
  element->SetAttributeW("desc", module.Name.c_str(), 1);
  char version[16];
  // The high 16 bits come before the point and the low 16 bits after it with at least two digits:
  // 0x10006 gives " 1.06", with a leading blank. The longest text, "65535.65535", has 11
  // characters and fits the buffer.
  std::snprintf(version, sizeof version, "%2d.%02d", static_cast<int>(module.Version >> 16),
                static_cast<int>(module.Version & 0xFFFFu));
  element->SetAttribute("version", version, 1);
}

// A plug-in library must be a plain file name of the PlugIns folder.
bool IsPlainFileName(const std::u16string& name) {
  // The two dot names stand for folders, not files. With separators and the colon refused below as
  // well, the name cannot lead out of the folder it is appended to.
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c == u'\\' || c == u'/' || c == u':' || c < 0x20) return false;
  }
  return true;
}

}  // namespace

// The exclusion list has to be read before Init, because RegisterFactory consults it for each
// table row. No library is loaded and no module is created yet.
CPlugInManager::CPlugInManager() {
  ReadExcludeList();
  // A value that cannot be read is replaced by the built-in default, so both texts are filled once
  // construction ends.
  if (!GetPlugInRegistryValue(RegistryNames::kDefaultInputValue, m_defaultInput, kDefaultNameBytes)) {
    StringCchCopyW(m_defaultInput, std::size(m_defaultInput), ModuleNames::kScannerW);
  }
  if (!GetPlugInRegistryValue(RegistryNames::kDefaultOutputValue, m_defaultOutput, kDefaultNameBytes)) {
    StringCchCopyW(m_defaultOutput, std::size(m_defaultOutput), ModuleNames::kKeystrokeW);
  }
}

CPlugInManager::~CPlugInManager() {
  // Instances go before the libraries whose code they run.
  ReleaseAll();
  m_excludeList.clear();
  // The built-in entry has no module handle and skips FreeLibrary. Giving back raw memory calls no
  // code of the library, so it can follow the unloading.
  for (LibraryEntry& library : m_libraries) {
    if (library.Module != nullptr) FreeLibrary(library.Module);
    // The factory interface has no destructor: only its memory is given back.
    ::operator delete(static_cast<void*>(library.Factory));
  }
  m_libraries.clear();
}

// The order decides who wins: the built-in modules are registered first, so a library that brings
// the same identifier is ignored. Instances come last, when the registry is complete. The argument
// is not used.
uint32_t CPlugInManager::Init(uint32_t) {
  LoadPlugInLibrary(nullptr);
  ScanPlugInFolder();
  CreateAllModules();
  return 0;
}

// Only the modules go. The libraries and their factories stay in m_libraries until the destructor,
// and pointers handed out earlier by GetLogger, GetFeedbackModule or GetPlugIn are no longer
// valid.
uint32_t CPlugInManager::Release() {
  ReleaseAll();
  return 0;
}

const WCHAR* CPlugInManager::GetName() { return nullptr; }
uint32_t CPlugInManager::GetVersion() { return OrvaneModuleVersion; }
uint32_t CPlugInManager::GetType() { return 0; }

// The value is a list of identifier texts separated by semicolons. A missing key or value leaves
// the list empty, and then nothing is excluded.
void CPlugInManager::ReadExcludeList() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPlugInsKey, 0, KEY_READ, &key) != static_cast<LONG>(ERROR_SUCCESS)) return;
  DWORD size = 0;
  // The first query passes no buffer and only learns the size, which is in bytes, not characters.
  if (RegQueryValueExW(key, RegistryNames::kExcludeValue, nullptr, nullptr, nullptr, &size) ==
          static_cast<LONG>(ERROR_SUCCESS) &&
      size > 0) {
    // Two bytes more than the value, so the text always ends in a terminator.
    const size_t units = size / sizeof(WCHAR) + 2;
    // The parentheses fill the block with zeros, which ends the text even when the stored value
    // has no terminator. A failed allocation leaves the list empty.
    std::unique_ptr<WCHAR[]> text(new (std::nothrow) WCHAR[units]());
    DWORD read = size;
    if (text && RegQueryValueExW(key, RegistryNames::kExcludeValue, nullptr, nullptr,
                                 reinterpret_cast<LPBYTE>(text.get()), &read) == static_cast<LONG>(ERROR_SUCCESS)) {
      const std::u16string value(text.get());
      size_t start = 0;
      // For "MSR;;SERIAL" the pieces are 0 to 3, an empty one at 4 that is skipped, and 5 to 11;
      // start then becomes 12 and the loop ends. A trailing semicolon adds no entry. Blanks are
      // not trimmed, so they become part of the text compared.
      while (start <= value.size()) {
        size_t end = value.find(u';', start);
        if (end == std::u16string::npos) end = value.size();
        if (end > start) m_excludeList.push_back(value.substr(start, end - start));
        start = end + 1;
      }
    }
  }
  RegCloseKey(key);
}

// The name is first reduced to a plain file name, then checked, looked up and loaded. The entry
// joins m_libraries only when its factory is in hand, so a failure leaves neither a library nor
// modules registered.
uint32_t CPlugInManager::LoadPlugInLibrary(const WCHAR* fileName) {
  const bool builtIn = fileName == nullptr;
  std::u16string name = builtIn ? std::u16string() : std::u16string(fileName);

  WCHAR folder[MAX_PATH];
  const bool haveFolder = GetAppPath(u"\\PlugIns", folder);
  // A full path is taken only when it names a file of the PlugIns folder.
  if (!builtIn && !name.empty() && name[0] == u'\\') {
    const std::u16string prefix = std::u16string(haveFolder ? folder : u"") + u"\\";
    // The prefix is compared without regard to case, and something must follow it. "sub\a.dll"
    // left over from a subfolder still fails the next check for its separator, and a path
    // elsewhere keeps its leading backslash and fails as well.
    if (haveFolder && name.size() > prefix.size() && SameFileName(name.substr(0, prefix.size()), prefix)) {
      name.erase(0, prefix.size());
    }
  }
  if (!builtIn && !IsPlainFileName(name)) {
    EngineLog(LogError, u"PlugInManager: %s is not a library of the PlugIns folder. It is not loaded.", fileName);
    return 0;
  }
  // The look-up uses the reduced name, so a full path and a bare name find the same entry. The
  // modules are not registered again.
  if (FindLibrary(name, builtIn) != nullptr) return 1;  // nothing is loaded twice

  LibraryEntry entry;
  entry.FileName = name;
  if (builtIn) {
    entry.Factory = new (std::nothrow) CBuiltInClassFactory();
    if (entry.Factory == nullptr) return 0;
  } else {
    if (!haveFolder) {
      EngineLog(LogError, u"PlugInManager: The program folder is unknown. Plug-in library %s is not loaded.",
                name.c_str());
      return 0;
    }
    // Always the full path, so the library is never looked for by its bare name.
    WCHAR path[MAX_PATH];
    // Each step is checked because a truncated path would name a different file.
    if (StringCchCopyW(path, MAX_PATH, folder) != S_OK || StringCchCatW(path, MAX_PATH, u"\\") != S_OK ||
        StringCchCatW(path, MAX_PATH, name.c_str()) != S_OK) {
      EngineLog(LogError, u"PlugInManager: The path of plug-in library %s is too long. It is not loaded.",
                name.c_str());
      return 0;
    }
    HMODULE module = LoadLibraryW(path);
    if (module == nullptr) {
      // The error code is fetched as an argument, before the logging code runs and could replace
      // it.
      EngineLog(LogError, u"PlugInManager: Cannot load plug-in library %s. Error Code = %d.", name.c_str(),
                static_cast<int>(GetLastError()));
      return 0;
    }
    const auto getFactory = reinterpret_cast<GetOVClassFactoryProc>(GetProcAddress(module, kFactoryExport));
    // No entry owns the module handle yet, so this exit and the next must free the library
    // themselves.
    if (getFactory == nullptr) {
      EngineLog(LogError, u"PlugInManager: Plug-in library %s does not export GetOVClassFactory.", name.c_str());
      FreeLibrary(module);
      return 0;
    }
    // The manager keeps the returned object and gives back its memory in the destructor.
    entry.Factory = getFactory();
    if (entry.Factory == nullptr) {
      EngineLog(LogError, u"PlugInManager: Plug-in library %s returned no class factory.", name.c_str());
      FreeLibrary(module);
      return 0;
    }
    // A handle other than null is also what makes IsBuiltIn false for this entry.
    entry.Module = module;
  }
  // The vector may move its entries when it grows, so pointers from FindLibrary must not be kept
  // across this call. Modules therefore store the library's name and look it up when needed.
  m_libraries.push_back(std::move(entry));
  // The local entry has been moved from; the stored one has to be used.
  RegisterFactory(m_libraries.back());
  return 1;
}

void CPlugInManager::ScanPlugInFolder() {
  WCHAR pattern[MAX_PATH];
  // Called only to see whether there is a program folder, which separates this silent return from
  // the logged one below. The next call overwrites the buffer.
  if (!GetAppPath(nullptr, pattern)) return;  // no program folder: nothing to scan
  if (!GetAppPath(FileNames::kPlugInsFolder, pattern) || StringCchCatW(pattern, MAX_PATH, u"\\*.dll") != S_OK) {
    EngineLog(LogError, u"PlugInManager: The path of the PlugIns folder is too long. No plug-in library is loaded.");
    return;
  }
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern, &data);
  // Also the result when the folder is missing or holds no such file, so nothing is logged.
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // A folder whose name ends in .dll is passed over. The result is ignored on purpose of the
    // loop: one library that fails does not keep the others from loading.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) LoadPlugInLibrary(data.cFileName);
  } while (FindNextFileW(find, &data) != FALSE);
  FindClose(find);
}

// A null table registers nothing. Only m_modules grows here, so the reference into m_libraries
// stays valid throughout.
void CPlugInManager::RegisterFactory(const LibraryEntry& library) {
  const ModuleDescriptor* row = library.Factory->GetModuleTable();
  for (; row != nullptr && !IsNullModuleId(row->Id); ++row) {
    if (IsExcluded(row->Id)) continue;  // an excluded module does not exist for the engine
    if (FindModuleEntry(row->Id) != nullptr) {
      // One descriptor per identifier: the one registered first stays.
      char id[12];
      ModuleIdToText(row->Id, id);
      EngineLog(LogWarning, u"PlugInManager: Module %S of plug-in library %s is already registered. It is ignored.", id,
                library.IsBuiltIn() ? u"(built-in)" : library.FileName.c_str());
      continue;
    }
    ModuleEntry module;
    module.Id = row->Id;
    module.Version = row->Version;
    module.Kind = row->Kind;
    // A string must not be built from a null pointer, so a missing name becomes an empty one. The
    // text is copied, and the entry does not depend on the library's memory for it.
    module.Name = row->Name != nullptr ? row->Name : u"";
    module.LibraryName = library.FileName;
    module.BuiltIn = library.IsBuiltIn();
    m_modules.push_back(std::move(module));
  }
}

// The identifier's text must equal an entry exactly, case included: "msr" does not exclude MSR.
bool CPlugInManager::IsExcluded(const ModuleId& id) const {
  char text[12];
  ModuleIdToText(id, text);
  const std::u16string wide = Platform::ToUtf16(text);
  for (const std::u16string& entry : m_excludeList) {
    if (entry == wide) return true;
  }
  return false;
}

// Runs in registration order. A module that gets no instance stays registered and still receives
// its row in the definition document.
void CPlugInManager::CreateAllModules() {
  for (ModuleEntry& module : m_modules) CreateModule(module);
}

// Can be called repeatedly: an existing instance is kept, and a module without one gets another
// attempt.
bool CPlugInManager::CreateModule(ModuleEntry& module) {
  if (module.HasInstance()) return true;
  LibraryEntry* library = FindLibrary(module.LibraryName, module.BuiltIn);
  if (library == nullptr) return false;
  IOVClassFactory* factory = library->Factory;
  if (module.Kind == KindLogger || module.Kind == KindFeedback) {
    IServiceModule* instance = nullptr;
    const uint32_t result =
        module.Kind == KindLogger ? factory->CreateLogger(&instance) : factory->CreateFeedback(&instance);
    // A factory may return 0 and still deliver null, as the built-in one does for KLTPLUGIN.
    // Success is therefore judged by HasInstance at the end, not by this result.
    if (result == 0) module.Service = instance;
  } else if (IsPlugInKind(module.Kind)) {
    IPlugIn* instance = nullptr;
    if (factory->CreatePlugIn(&module.Id, &instance) == 0) module.PlugIn = instance;
  }
  return module.HasInstance();
}

// The instance goes back to the factory that made it, since only that factory knows how it was
// allocated. True means that no instance is left, including when there was none.
bool CPlugInManager::DestroyModule(ModuleEntry& module) {
  if (!module.HasInstance()) return true;
  LibraryEntry* library = FindLibrary(module.LibraryName, module.BuiltIn);
  if (library == nullptr) return false;
  if (module.Kind == KindLogger && module.Service != nullptr) {
    library->Factory->DestroyLogger(module.Service);
    // The factory clears only its own copy of the pointer, so the entry is nulled here; otherwise
    // HasInstance would go on reporting the destroyed object.
    module.Service = nullptr;
  } else if (module.Kind == KindFeedback && module.Service != nullptr) {
    library->Factory->DestroyFeedback(module.Service);
    module.Service = nullptr;
  } else if (IsPlugInKind(module.Kind) && module.PlugIn != nullptr) {
    library->Factory->DestroyPlugIn(&module.Id, module.PlugIn);
    module.PlugIn = nullptr;
  }
  return !module.HasInstance();
}

// The instances must be destroyed before the entries are cleared, because the entries hold the
// pointers and the library names needed to do it.
void CPlugInManager::ReleaseAll() {
  for (ModuleEntry& module : m_modules) DestroyModule(module);
  m_modules.clear();
}

// The built-in entry is recognised by its missing module handle and the name is ignored for it.
// Library names are compared without regard to case.
CPlugInManager::LibraryEntry* CPlugInManager::FindLibrary(const std::u16string& fileName, bool builtIn) {
  for (LibraryEntry& library : m_libraries) {
    if (builtIn ? library.IsBuiltIn() : (!library.IsBuiltIn() && SameFileName(library.FileName, fileName))) {
      return &library;
    }
  }
  return nullptr;
}

// At most one entry can match, because RegisterFactory ignores an identifier that is already
// present.
CPlugInManager::ModuleEntry* CPlugInManager::FindModuleEntry(const ModuleId& id) {
  for (ModuleEntry& module : m_modules) {
    if (module.Id == id) return &module;
  }
  return nullptr;
}

// The pointer leads into m_modules and is valid only until a module is registered or Release
// empties the list.
const CPlugInManager::ModuleEntry* CPlugInManager::FindModule(const ModuleId& id) const {
  for (const ModuleEntry& module : m_modules) {
    if (module.Id == id) return &module;
  }
  return nullptr;
}

IServiceModule* CPlugInManager::GetLogger() {
  for (ModuleEntry& module : m_modules) {
    // The kind is checked too: when the built-in logger is excluded or absent, an entry with this
    // identifier could carry another kind, and its Service would not be a logger.
    if (module.Id == kLoggerId && module.Kind == KindLogger) {
      // Makes up for an instance that could not be created during Init; the result is visible in
      // Service, which stays null on failure.
      CreateModule(module);
      return module.Service;
    }
  }
  return nullptr;
}

IServiceModule* CPlugInManager::GetFeedbackModule() {
  for (ModuleEntry& module : m_modules) {
    // Same rule as for the logger: identifier and kind must both fit before Service is handed out.
    if (module.Id == kFeedbackId && module.Kind == KindFeedback) {
      CreateModule(module);
      return module.Service;
    }
  }
  return nullptr;
}

IPlugIn* CPlugInManager::GetPlugIn(const ModuleId* id) {
  if (id == nullptr) return nullptr;
  ModuleEntry* module = FindModuleEntry(*id);
  if (module == nullptr || !IsPlugInKind(module->Kind)) return nullptr;
  // May be null for a registered plug-in that has no instance. The manager keeps ownership, so the
  // caller must not delete it.
  return module->PlugIn;
}

uint32_t CPlugInManager::WriteServiceDefinitions(CXmlNode* root) {
  if (root == nullptr) return 0;
  CNodeHandle log(root);
  CNodeHandle feedback(root);
  if (!log || !feedback) return 0;
  // Both elements are made even when their module is not registered; they then stay without a
  // module row.
  const bool haveLog = FindOrAddChild(root, log.Get(), "Log");
  const bool haveFeedback = FindOrAddChild(root, feedback.Get(), "Feedback");
  for (ModuleEntry& module : m_modules) {
    CXmlNode* element = nullptr;
    if (module.Kind == KindFeedback && module.Id == kFeedbackId && haveFeedback) element = feedback.Get();
    if (module.Kind == KindLogger && module.Id == kLoggerId && haveLog) element = log.Get();
    if (element == nullptr) continue;
    WriteModuleRow(element, module);
    // The element already carries the module's id, desc and version when the module adds its own
    // part. Without an instance only those attributes are written.
    if (module.Service != nullptr) module.Service->GetConfigDefinition(element);
  }
  return 1;
}

void CPlugInManager::RemoveUnknownPlugIns(CXmlNode* category) {
  CNodeHandle child(category);
  if (!child) return;
  // Runs from the last child to the first, because a removal shifts the children behind it. With
  // three children the indexes are 2, 1, 0, and with none the body is not entered.
  for (int32_t i = category->GetChildCount(); i-- > 0;) {
    if (category->GetChild(child.Get(), i) == 0) continue;
    const char* id = child->GetAttribute("id", nullptr);
    bool known = false;
    // Anything that is not a PlugIn element, or has no id, stays unknown and is removed. The
    // comparison covers the registered modules of whatever kind.
    if (child->IsName("PlugIn") != 0 && id != nullptr) {
      for (const ModuleEntry& module : m_modules) {
        char text[12];
        ModuleIdToText(module.Id, text);
        if (std::strcmp(text, id) == 0) {
          known = true;
          break;
        }
      }
    }
    if (!known) category->RemoveChildAt(i);
  }
}

uint32_t CPlugInManager::WritePlugInsDefinition(CXmlNode* root) {
  if (root == nullptr) return 0;
  CNodeHandle plugIns(root);
  CNodeHandle input(root);
  CNodeHandle output(root);
  CNodeHandle process(root);
  CNodeHandle row(root);
  if (!plugIns || !input || !output || !process || !row) return 0;
  // The order matters: the three categories are looked up below plugIns, so that handle must stand
  // on its element first. The first failure ends the chain and the function.
  if (!FindOrAddChild(root, plugIns.Get(), "PlugIns") || !FindOrAddChild(plugIns.Get(), input.Get(), "Input") ||
      !FindOrAddChild(plugIns.Get(), output.Get(), "Output") ||
      !FindOrAddChild(plugIns.Get(), process.Get(), "Process")) {
    return 0;
  }
  input->SetAttributeW("default", m_defaultInput, 1);
  output->SetAttributeW("default", m_defaultOutput, 1);
  // Rows left from modules that are no longer registered, or are now excluded, go before the
  // current rows are written.
  RemoveUnknownPlugIns(input.Get());
  RemoveUnknownPlugIns(output.Get());
  RemoveUnknownPlugIns(process.Get());

  for (ModuleEntry& module : m_modules) {
    CXmlNode* category = module.Kind == KindInput     ? input.Get()
                         : module.Kind == KindOutput  ? output.Get()
                         : module.Kind == KindProcess ? process.Get()
                                                      : nullptr;
    if (category == nullptr) continue;  // service modules and the queue have no row here
    char id[12];
    ModuleIdToText(module.Id, id);
    // An existing row is reused and updated in place; otherwise a new one is appended. If that
    // fails, only this module is left out.
    if (!FindPlugInElement(category, row.Get(), id) && category->AddChild(row.Get(), "PlugIn", nullptr) == 0) {
      continue;
    }
    WriteModuleRow(row.Get(), module);
    // A result other than 0 from the plug-in takes its row out again, even one that was there
    // before. A module without an instance is not asked and keeps its plain row.
    if (module.PlugIn != nullptr && module.PlugIn->GetConfigDefinition(row.Get()) != 0) {
      category->RemoveChild(row.Get());
    }
  }
  return 1;
}
