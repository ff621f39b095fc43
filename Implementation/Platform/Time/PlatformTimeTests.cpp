// Tests of the tick count, the clock and the device parameters.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <string>
#include <thread>

#include "Registry/PlatformRegistry.h"
#include "Testing/DeviceFixture.h"
#include "Time/PlatformTime.h"

namespace {

// The clock functions are checked against host clocks read directly, and the device parameters
// against the defaults and then against values merged from a settings file. Clock checks allow for
// delays through bounds or a retry, while the parameter checks are exact. ReadText fills its
// buffer with '#' first, so a failed call can be seen to have left the text alone. The parameter
// test depends on its order: the defaults must be read before the settings are merged.
TEST(PlatformTime, TickCountFollowsTheSteadyClock) {
  DWORD previous = GetTickCount();
  for (int i = 0; i < 1000; ++i) {
    const DWORD now = GetTickCount();
    // A step back by one millisecond would give 4294967295 in unsigned arithmetic, so this single
    // bound catches backward steps as well as large jumps, and a wrap between two reads still
    // passes.
    EXPECT_LE(static_cast<DWORD>(now - previous), 100u) << "never runs backwards";
    previous = now;
  }
  const DWORD before = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const DWORD elapsed = GetTickCount() - before;  // unsigned arithmetic, as callers use it across a wrap
  EXPECT_GE(elapsed, 60u);
  EXPECT_LT(elapsed, 2000u);

  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto host =
      static_cast<DWORD>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
  // The host clock is read first, so the difference is the small time that passed since, even if
  // the count wraps in between.
  EXPECT_LE(static_cast<DWORD>(GetTickCount() - host), 50u) << "the low 32 bits of the millisecond count";
}

TEST(PlatformTime, LocalAndSystemTimeFields) {
  const char* savedZone = getenv("TZ");
  // The text is copied because setenv may invalidate the pointer from getenv. savedZone is used
  // later just to tell an unset variable from an empty one.
  const std::string saved = savedZone ? savedZone : "";
  // A POSIX TZ offset is what must be added to local time to reach UTC, hence the minus sign for a
  // zone ahead of UTC.
  setenv("TZ", "XYZ-5", 1);  // five hours east of UTC, no daylight saving
  tzset();
  for (int attempt = 0; attempt < 3; ++attempt) {
    // time() may read a coarser clock than the one behind GetLocalTime, so both ends of
    // the check read CLOCK_REALTIME.
    const auto realSeconds = [] {
      timespec ts{};
      clock_gettime(CLOCK_REALTIME, &ts);
      return ts.tv_sec;
    };
    const time_t before = realSeconds();
    SYSTEMTIME local{};
    SYSTEMTIME utc{};
    GetLocalTime(&local);
    GetSystemTime(&utc);
    // Both results must belong to the second stored in before, or the expected fields could differ
    // by one.
    if (realSeconds() != before) continue;  // a second boundary passed in between: try again
    tm expectedLocal{};
    tm expectedUtc{};
    localtime_r(&before, &expectedLocal);
    gmtime_r(&before, &expectedUtc);
    const struct {
      const SYSTEMTIME& actual;
      const tm& expected;
    } rows[] = {{local, expectedLocal}, {utc, expectedUtc}};
    for (const auto& row : rows) {
      EXPECT_EQ(row.expected.tm_year + 1900, row.actual.wYear);
      EXPECT_EQ(row.expected.tm_mon + 1, row.actual.wMonth);
      EXPECT_EQ(row.expected.tm_mday, row.actual.wDay);
      EXPECT_EQ(row.expected.tm_wday, row.actual.wDayOfWeek);
      EXPECT_EQ(row.expected.tm_hour, row.actual.wHour);
      EXPECT_EQ(row.expected.tm_min, row.actual.wMinute);
      EXPECT_EQ(row.expected.tm_sec, row.actual.wSecond);
      EXPECT_LT(row.actual.wMilliseconds, 1000);
    }
    // The remainder handles the change of day: 22 hours UTC gives 27 % 24, which is 3 hours local
    // time.
    EXPECT_EQ((utc.wHour + 5) % 24, local.wHour);
    break;
  }
  if (savedZone) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // The C library must read TZ again, or later tests in this process could keep the five-hour
  // zone.
  tzset();
}

std::u16string ReadText(UINT action, UINT bytes, BOOL* ok) {
  WCHAR buffer[300];
  for (WCHAR& c : buffer) c = u'#';
  *ok = SystemParametersInfoW(action, bytes, buffer, 0);
  // After a failure just the first unit is returned, since the filled buffer has no terminator to
  // stop at.
  return *ok ? std::u16string(buffer) : std::u16string(buffer, 1);
}

TEST(PlatformTime, DeviceParametersComeFromTheDeviceSettings) {
  Platform::Testing::CTestDevice device(Platform::Testing::DeviceContents::Empty);
  BOOL ok = FALSE;
  EXPECT_EQ(u"VD100 Virtual Device", ReadText(SPI_GETOEMINFO, 520, &ok));
  EXPECT_TRUE(ok);
  // "PocketPC" has 8 units; with the terminator that is 9 units of 2 bytes, or 18 bytes. The next
  // call offers 17 and must fail.
  EXPECT_EQ(u"PocketPC", ReadText(SPI_GETPLATFORMTYPE, 18, &ok)) << "exactly the text and its terminator";
  EXPECT_TRUE(ok);
  EXPECT_EQ(u"#", ReadText(SPI_GETPLATFORMTYPE, 17, &ok));
  EXPECT_FALSE(ok);
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETOEMINFO, 520, nullptr, 0));
  EXPECT_FALSE(SystemParametersInfoW(12345, 0, nullptr, 0));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());

  LONG rect[4] = {};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, rect, 0));
  EXPECT_EQ(0, rect[0]);
  // The work area starts below the task bar, so its top is the default bar height.
  EXPECT_EQ(26, rect[1]);
  EXPECT_EQ(240, rect[2]);
  EXPECT_EQ(320, rect[3]);

  const std::string settings = device.Root() + "/settings.reg";
  FILE* file = fopen(settings.c_str(), "w");
  ASSERT_NE(nullptr, file);
  fputs(
      "[HKEY_LOCAL_MACHINE\\Platform\\DeviceInfo]\n\"OemInfo\"=\"MX7 Windows Mobile\"\n"
      "\"PlatformType\"=\"Embedded WinCE\"\n[HKEY_LOCAL_MACHINE\\Platform\\Display]\n\"Width\"=dword:000001e0\n",
      file);
  fclose(file);
  ASSERT_EQ(ERROR_SUCCESS, Platform::MergeRegistryFile(settings));
  EXPECT_EQ(u"MX7 Windows Mobile", ReadText(SPI_GETOEMINFO, 520, &ok));
  EXPECT_EQ(u"Embedded WinCE", ReadText(SPI_GETPLATFORMTYPE, 520, &ok));
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, rect, 0));
  // The merged width 0x1e0 is 480.
  EXPECT_EQ(480, rect[2]);
}

}  // namespace
