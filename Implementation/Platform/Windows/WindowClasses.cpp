// Registering, finding and unregistering window classes of the process and the system.
#include "Windows/WindowClasses.h"

#include "Text/PlatformText.h"
#include "Windows/LocalWindows.h"
#include "Windows/WindowTable.h"
#include "Windows/WindowsHooks.h"

namespace Platform::Windows {
namespace {

// Keeps two lists of window classes, the process's own and the system's, behind one mutex.
// Register copies the caller's description into a heap record whose strings it owns, and lookups
// hand out shared pointers to that record, so a class found stays usable after the lock is
// released. Lookups by name or atom try the process's list first, which lets a process class hide
// a system class of the same name.
constexpr size_t kMaxClassName = kClassNameCapacity - 1;

// An atom travels in the pointer's value itself, so such a pointer must not be read as text.
bool IsAtom(LPCWSTR name) { return IS_INTRESOURCE(name); }

}  // namespace

bool SameClassName(std::u16string_view a, std::u16string_view b) { return Platform::CompareNoCase(a, b) == 0; }

CClassRegistry& CClassRegistry::Instance() {
  static CClassRegistry* instance = new CClassRegistry;  // used by threads ending during exit
  return *instance;
}

ATOM CClassRegistry::Register(const WNDCLASSW* windowClass, bool system) {
  // The order matters: the first character may be read only after null and atoms are ruled out.
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr || IsAtom(windowClass->lpszClassName) ||
      windowClass->lpszClassName[0] == 0 || windowClass->cbWndExtra < 0 || windowClass->cbClsExtra < 0 ||
      windowClass->cbWndExtra > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string name(windowClass->lpszClassName);
  // The limit leaves room for the terminator, which CreateWindowExW copies into the window's
  // record along with the name.
  if (name.size() > kMaxClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  auto& list = system ? m_systemClasses : m_classes;
  // Only the chosen list is checked for duplicates, so the same name may stand once in each.
  for (const auto& existing : list) {
    if (SameClassName(existing->name, name)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto record = std::make_shared<CWindowClass>();
  record->name = std::move(name);
  record->info = *windowClass;
  // The copied structure still points at the caller's strings, which may go away after the call.
  // The pointers are turned to the record's own copies; a menu name that is an atom stays as it
  // is.
  record->info.lpszClassName = record->name.c_str();
  if (windowClass->lpszMenuName != nullptr && !IsAtom(windowClass->lpszMenuName)) {
    record->menuName = windowClass->lpszMenuName;
    record->info.lpszMenuName = record->menuName.c_str();
  }
  record->system = system;
  record->atom = m_nextAtom++;
  // Both lists draw from this one counter. Zero is skipped on wrapping because it reports failure:
  // after 0xFFFF comes 0xC000.
  if (m_nextAtom == 0) m_nextAtom = 0xC000;
  list.push_back(record);
  return record->atom;
}

BOOL CClassRegistry::Unregister(LPCWSTR nameOrAtom) {
  std::shared_ptr<const CWindowClass> found;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Only the process's list is searched, so a system class is reported as not existing.
    found = FindIn(m_classes, nameOrAtom);
  }
  if (!found) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // Windows are counted by the record's address, not by its name, so those of a system class with
  // the same name do not block this.
  if (CLocalWindows::Instance().CountOfClass(found.get()) > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  std::erase(m_classes, found);
  return TRUE;
}

// Takes no lock itself: the caller must hold m_lock, which is not recursive. Null is sorted out
// first, since it would otherwise pass for an atom.
std::shared_ptr<const CWindowClass> CClassRegistry::FindIn(const std::vector<std::shared_ptr<const CWindowClass>>& list,
                                                           LPCWSTR nameOrAtom) const {
  if (nameOrAtom == nullptr) return nullptr;
  if (IsAtom(nameOrAtom)) {
    const ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(nameOrAtom));
    for (const auto& record : list)
      if (record->atom == atom) return record;
    return nullptr;
  }
  const std::u16string_view name(nameOrAtom);
  for (const auto& record : list)
    if (SameClassName(record->name, name)) return record;
  return nullptr;
}

std::shared_ptr<const CWindowClass> CClassRegistry::Find(LPCWSTR nameOrAtom) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (auto own = FindIn(m_classes, nameOrAtom)) return own;
  return FindIn(m_systemClasses, nameOrAtom);
}

}  // namespace Platform::Windows

// ---------------------------------------------------------------- the platform's calls

using Platform::Windows::CClassRegistry;

extern "C" ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  return CClassRegistry::Instance().Register(windowClass, false);
}

extern "C" BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  return CClassRegistry::Instance().Unregister(className);
}

// The name pointers in the copied structure lead into the class record, so they last only as long
// as that record does. A missing class is reported ahead of a null output pointer.
extern "C" BOOL GetClassInfoW(HINSTANCE, LPCWSTR className, LPWNDCLASSW windowClass) {
  auto found = CClassRegistry::Instance().Find(className);
  if (!found || windowClass == nullptr) {
    SetLastError(found ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *windowClass = found->info;
  return TRUE;
}

BOOL Platform::RegisterSystemClassW(const WNDCLASSW* windowClass) {
  return CClassRegistry::Instance().Register(windowClass, true) != 0 ? TRUE : FALSE;
}
