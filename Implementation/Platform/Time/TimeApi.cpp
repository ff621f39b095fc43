// The tick count and the clock, from the host's monotonic and real-time clocks.
#include <time.h>

#include "Time/PlatformTime.h"

namespace {

void FillSystemTime(const timespec& now, bool local, LPSYSTEMTIME out) {
  tm parts{};
  const time_t seconds = now.tv_sec;
  if (local) {
    localtime_r(&seconds, &parts);
  } else {
    gmtime_r(&seconds, &parts);
  }
  out->wYear = static_cast<WORD>(parts.tm_year + 1900);
  out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  out->wDay = static_cast<WORD>(parts.tm_mday);
  out->wHour = static_cast<WORD>(parts.tm_hour);
  out->wMinute = static_cast<WORD>(parts.tm_min);
  out->wSecond = static_cast<WORD>(parts.tm_sec > 59 ? 59 : parts.tm_sec);  // a leap second reads as :59
  out->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

void FillNow(bool local, LPSYSTEMTIME out) {
  if (out == nullptr) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  FillSystemTime(now, local, out);
}

}  // namespace

extern "C" DWORD GetTickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t milliseconds =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(milliseconds);  // keeps the low 32 bits: the count wraps as on the device
}

extern "C" void GetLocalTime(LPSYSTEMTIME time) { FillNow(true, time); }

extern "C" void GetSystemTime(LPSYSTEMTIME time) { FillNow(false, time); }
