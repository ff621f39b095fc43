// NotifyLibrary: the binding of the maker's notification library Silvar32.dll (beeper
// and vibrator), loaded by name. The library counts only when all six entries are
// found; otherwise it is freed again. Every call answers the library's result (0 for
// success), or kNotifyLibraryAbsent without calling when the library is absent or a
// record argument is null.
#pragma once

#include "Base/PlatformTypes.h"
#include "Devices/Silvar32/NotifyApi.h"

inline constexpr DWORD kNotifyLibraryAbsent = 0xA000000C;

class NotifyLibrary {
public:
  NotifyLibrary() = default;
  ~NotifyLibrary() { Unload(); }
  NotifyLibrary(const NotifyLibrary&) = delete;
  NotifyLibrary& operator=(const NotifyLibrary&) = delete;

  // LoadLibraryW("Silvar32.dll") and the six entries; true when the library is usable.
  bool Load();
  void Unload();
  bool IsLoaded() const { return m_module != nullptr; }

  DWORD FindFirst(NotifyFindRecord* record, HANDLE* find);
  DWORD FindNext(NotifyFindRecord* record, HANDLE find);
  DWORD FindClose(HANDLE find);
  DWORD GetCycleInfo(LONG index, NotifyCycleRecord* record);
  DWORD SetCycleInfo(LONG index, const NotifyCycleRecord* record);
  DWORD SetState(LONG index, DWORD state);

private:
  HMODULE m_module = nullptr;
  NotifyFindFirstEntry m_findFirst = nullptr;
  NotifyFindNextEntry m_findNext = nullptr;
  NotifyFindCloseEntry m_findClose = nullptr;
  NotifyGetCycleInfoEntry m_getCycleInfo = nullptr;
  NotifySetCycleInfoEntry m_setCycleInfo = nullptr;
  NotifySetStateEntry m_setState = nullptr;
};
