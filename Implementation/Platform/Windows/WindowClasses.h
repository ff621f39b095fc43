// The window classes a process knows: its own (RegisterClassW) and the system classes
// that every process knows (RegisterSystemClassW). Names compare without regard to case.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Windows/PlatformWindows.h"

namespace Platform::Windows {

struct CWindowClass {
  std::u16string name;
  std::u16string menuName;
  WNDCLASSW info{};  // lpszClassName and lpszMenuName point into this record
  ATOM atom = 0;
  bool system = false;
};

class CClassRegistry {
public:
  static CClassRegistry& Instance();

  // 0 with the error set on failure.
  ATOM Register(const WNDCLASSW* windowClass, bool system);
  BOOL Unregister(LPCWSTR nameOrAtom);
  // A class of the process, else a system class; null when none has the name or atom.
  std::shared_ptr<const CWindowClass> Find(LPCWSTR nameOrAtom) const;

private:
  CClassRegistry() = default;
  std::shared_ptr<const CWindowClass> FindIn(const std::vector<std::shared_ptr<const CWindowClass>>& list,
                                             LPCWSTR nameOrAtom) const;

  mutable std::mutex m_lock;
  std::vector<std::shared_ptr<const CWindowClass>> m_classes;
  std::vector<std::shared_ptr<const CWindowClass>> m_systemClasses;
  ATOM m_nextAtom = 0xC000;
};

// True when both names are equal without regard to case.
bool SameClassName(std::u16string_view a, std::u16string_view b);

}  // namespace Platform::Windows
