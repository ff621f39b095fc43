// Loading Silvar32.dll and calling its NOTIFY_ entries.
#include "NotifyLibrary.h"

#include "FileNames.h"
#include "Modules/PlatformModules.h"

namespace {
// Binds six functions of a DLL at run time and forwards calls to them. Load looks the entries up
// by name and sets m_module only when all six are there, so a non-null m_module vouches for every
// entry pointer. The forwarding methods therefore test m_module and their pointer arguments but
// not the entry itself. Unload clears the handle and the pointers together, after which calls
// answer kNotifyLibraryAbsent until Load succeeds again.
template <class Entry> Entry Find(HMODULE module, const WCHAR* name) {
  return reinterpret_cast<Entry>(GetProcAddressW(module, name));
}
}  // namespace

bool NotifyLibrary::Load() {
  // A repeated Load takes no second reference on the library, so a single Unload is enough to
  // balance it.
  if (m_module != nullptr) return true;
  HMODULE module = LoadLibraryW(FileNames::kNotifyLibrary);
  if (module == nullptr) return false;
  m_findClose = Find<NotifyFindCloseEntry>(module, u"NOTIFY_FindClose");
  m_findFirst = Find<NotifyFindFirstEntry>(module, u"NOTIFY_FindFirst");
  m_findNext = Find<NotifyFindNextEntry>(module, u"NOTIFY_FindNext");
  m_getCycleInfo = Find<NotifyGetCycleInfoEntry>(module, u"NOTIFY_GetCycleInfo");
  m_setCycleInfo = Find<NotifySetCycleInfoEntry>(module, u"NOTIFY_SetCycleInfo");
  m_setState = Find<NotifySetStateEntry>(module, u"NOTIFY_SetState");
  if (m_findClose == nullptr || m_findFirst == nullptr || m_findNext == nullptr || m_getCycleInfo == nullptr ||
      m_setCycleInfo == nullptr || m_setState == nullptr) {
    // m_module is still null at this point, so Unload below frees nothing; the local handle has to
    // be released here, and is released just once.
    FreeLibrary(module);
    Unload();  // clears the entries found
    return false;
  }
  m_module = module;
  return true;
}

void NotifyLibrary::Unload() {
  if (m_module != nullptr) FreeLibrary(m_module);
  m_module = nullptr;
  m_findFirst = nullptr;
  m_findNext = nullptr;
  m_findClose = nullptr;
  m_getCycleInfo = nullptr;
  m_setCycleInfo = nullptr;
  m_setState = nullptr;
}

// find is checked as well as record, because the library delivers the search handle through it.
DWORD NotifyLibrary::FindFirst(NotifyFindRecord* record, HANDLE* find) {
  if (m_module == nullptr || record == nullptr || find == nullptr) return kNotifyLibraryAbsent;
  return m_findFirst(record, find);
}

DWORD NotifyLibrary::FindNext(NotifyFindRecord* record, HANDLE find) {
  if (m_module == nullptr || record == nullptr) return kNotifyLibraryAbsent;
  return m_findNext(record, find);
}

DWORD NotifyLibrary::FindClose(HANDLE find) {
  if (m_module == nullptr) return kNotifyLibraryAbsent;
  return m_findClose(find);
}

DWORD NotifyLibrary::GetCycleInfo(LONG index, NotifyCycleRecord* record) {
  if (m_module == nullptr || record == nullptr) return kNotifyLibraryAbsent;
  return m_getCycleInfo(index, record);
}

DWORD NotifyLibrary::SetCycleInfo(LONG index, const NotifyCycleRecord* record) {
  if (m_module == nullptr || record == nullptr) return kNotifyLibraryAbsent;
  return m_setCycleInfo(index, record);
}

DWORD NotifyLibrary::SetState(LONG index, DWORD state) {
  if (m_module == nullptr) return kNotifyLibraryAbsent;
  return m_setState(index, state);
}
