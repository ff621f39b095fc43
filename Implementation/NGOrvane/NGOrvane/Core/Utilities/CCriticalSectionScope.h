// CCriticalSectionScope: holds a CRITICAL_SECTION for the life of a block.
//
//   { CCriticalSectionScope hold(m_listLock); ...read the shared list... }
#pragma once

#include "Kernel/PlatformKernel.h"

class CCriticalSectionScope {
public:
  explicit CCriticalSectionScope(CRITICAL_SECTION& section) : m_section(section) { EnterCriticalSection(&m_section); }
  ~CCriticalSectionScope() { LeaveCriticalSection(&m_section); }
  CCriticalSectionScope(const CCriticalSectionScope&) = delete;
  CCriticalSectionScope& operator=(const CCriticalSectionScope&) = delete;

private:
  CRITICAL_SECTION& m_section;
};
