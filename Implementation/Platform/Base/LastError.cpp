// The per-thread last-error value. It lives in the platform library so that every
// module of a process sees the same value for a thread.
#include "Base/PlatformTypes.h"

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

extern "C" DWORD GetLastError() { return t_lastError; }
extern "C" void SetLastError(DWORD error) { t_lastError = error; }
