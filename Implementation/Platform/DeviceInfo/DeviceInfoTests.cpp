// Tests of the DeviceInfo area: power status and network adapters from the device's
// settings, the locale's date and time pictures, and the stand-in OEM and unit
// libraries as their callers load them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceInfo/PlatformDeviceInfo.h"
#include "DeviceInfo/PlatformLocale.h"
#include "DeviceInfo/PlatformTrigger.h"
#include "DeviceInfo/Pxd/OemApi.h"
#include "DeviceInfo/Qnt/TriggerApi.h"
#include "DeviceInfo/Qnt/UnitApi.h"
#include "Modules/PlatformModules.h"
#include "Registry/PlatformRegistry.h"
#include "Testing/DeviceFixture.h"

namespace {

void SetValue(const char16_t* subKey, const char16_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(u"Platform\\") + subKey).c_str(), 0, nullptr, 0, 0,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}
void SetText(const char16_t* subKey, const char16_t* name, const std::u16string& value) {
  SetValue(subKey, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * 2));
}
void SetNumber(const char16_t* subKey, const char16_t* name, DWORD value) {
  SetValue(subKey, name, REG_DWORD, &value, sizeof value);
}

class CDeviceInfoTest : public Platform::Testing::CDeviceTest {};

TEST_F(CDeviceInfoTest, PowerStatusFromSettings) {
  SYSTEM_POWER_STATUS_EX status{};
  ASSERT_TRUE(GetSystemPowerStatusEx(&status, TRUE));
  EXPECT_EQ(status.ACLineStatus, AC_LINE_ONLINE);
  EXPECT_EQ(status.BatteryLifePercent, 100);
  SetNumber(u"Power", u"ACLineStatus", 0);
  SetNumber(u"Power", u"BatteryLifePercent", 37);
  ASSERT_TRUE(GetSystemPowerStatusEx(&status, FALSE));
  EXPECT_EQ(status.ACLineStatus, AC_LINE_OFFLINE);
  EXPECT_EQ(status.BatteryLifePercent, 37);
  SetNumber(u"Power", u"Available", 0);
  EXPECT_FALSE(GetSystemPowerStatusEx(&status, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_FALSE(GetSystemPowerStatusEx(nullptr, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetNumber(u"Power", u"Available", 1);
}

std::vector<std::vector<std::string>> Adapters() {
  std::vector<std::vector<std::string>> result;
  ULONG size = 0;
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_BUFFER_OVERFLOW);
  std::vector<IP_ADAPTER_INFO> block(size / sizeof(IP_ADAPTER_INFO) + 1);
  ULONG small = size - 1;
  EXPECT_EQ(GetAdaptersInfo(block.data(), &small), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(small, size);
  EXPECT_EQ(GetAdaptersInfo(block.data(), &size), ERROR_SUCCESS);
  for (const IP_ADAPTER_INFO* adapter = block.data(); adapter != nullptr; adapter = adapter->Next) {
    result.emplace_back();
    for (const IP_ADDR_STRING* address = &adapter->IpAddressList; address != nullptr; address = address->Next)
      result.back().emplace_back(address->IpAddress.String);
  }
  return result;
}

TEST_F(CDeviceInfoTest, AdaptersFromSettings) {
  SetText(u"Network", u"Adapters", u"0.0.0.0;192.168.1.5,10.0.0.1;172.16.0.1");
  EXPECT_EQ(Adapters(),
            (std::vector<std::vector<std::string>>{{"0.0.0.0"}, {"192.168.1.5", "10.0.0.1"}, {"172.16.0.1"}}));
  SetText(u"Network", u"Adapters", u"1234.5678.9012.3456");
  EXPECT_EQ(Adapters(), (std::vector<std::vector<std::string>>{{"1234.5678.9012."}})) << "cut to the record's field";
  SetText(u"Network", u"Adapters", u"");
  ULONG size = 0;
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_NO_DATA);
  EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(CDeviceInfoTest, DateAndTimePictures) {
  const SYSTEMTIME time{2026, 3, 6, 7, 14, 5, 9, 0};
  const SYSTEMTIME morning{2026, 11, 0, 1, 0, 30, 0, 0};
  struct Case {
    bool Date;
    const SYSTEMTIME* Time;
    const char16_t* Picture;
    const char16_t* Expected;
  };
  const Case cases[] = {
      {true, &time, u"yyyy.MM.dd", u"2026.03.07"},
      {true, &time, u"d/M/yy", u"7/3/26"},
      {true, &time, u"ddd dddd MMM MMMM", u"Sat Saturday Mar March"},
      {true, &time, u"'day' dd''s", u"day 07's"},
      {true, &time, nullptr, u"3/7/2026"},
      {false, &time, u"HH:mm:ss", u"14:05:09"},
      {false, &time, u"h hh H t tt", u"2 02 14 P PM"},
      {false, &time, nullptr, u"2:05:09 PM"},
      {false, &morning, u"h:mm tt", u"12:30 AM"},
  };
  for (const Case& c : cases) {
    WCHAR buffer[64] = {};
    const int written = c.Date ? GetDateFormatW(LOCALE_SYSTEM_DEFAULT, 0, c.Time, c.Picture, buffer, 64)
                               : GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, c.Time, c.Picture, buffer, 64);
    EXPECT_EQ(std::u16string(buffer), c.Expected);
    EXPECT_EQ(written, static_cast<int>(std::u16string(c.Expected).size() + 1));
  }
  WCHAR small[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(GetDateFormatW(LOCALE_SYSTEM_DEFAULT, 0, &time, u"yyyy.MM", nullptr, 0), 8);
  EXPECT_EQ(GetDateFormatW(LOCALE_SYSTEM_DEFAULT, 0, &time, u"yyyy.MM", small, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, nullptr, u"HH", small, 4), 3) << "the current time";
}

// The stand-in libraries as the output macros load them, by name from \Windows.
TEST_F(CDeviceInfoTest, OemAndUnitLibraries) {
  HMODULE pxd = LoadLibraryW(u"PXD.DLL");
  HMODULE qnt = LoadLibraryW(u"qntapi32.dll");
  ASSERT_NE(pxd, nullptr);
  ASSERT_NE(qnt, nullptr);
  auto version = reinterpret_cast<PxdGetOemVersionNumberEntry>(GetProcAddressW(pxd, u"PXD_GetOemVersionNumber"));
  auto build = reinterpret_cast<PxdGetOemBuildNumberEntry>(GetProcAddressW(pxd, u"PXD_GetOemBuildNumber"));
  auto esn = reinterpret_cast<QntGetEsnEntry>(GetProcAddressW(qnt, u"QNT_GetESN"));
  auto unitId = reinterpret_cast<QntGetUniqueUnitIdExEntry>(GetProcAddressW(qnt, u"QNT_GetUniqueUnitIdEx"));
  ASSERT_TRUE(version && build && esn && unitId);

  WORD major = 0, minor = 0;
  DWORD number = 0;
  SetText(u"DeviceInfo", u"OemVersion", u"2.10.777");
  EXPECT_TRUE(version(&major, &minor));
  EXPECT_TRUE(build(&number));
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 10);
  EXPECT_EQ(number, 777u);
  for (const char16_t* bad : {u"", u"1.2", u"1.2.3.4", u"70000.1.1", u"a.b.c", u"1..2"}) {
    SetText(u"DeviceInfo", u"OemVersion", bad);
    EXPECT_FALSE(version(&major, &minor));
    EXPECT_FALSE(build(&number));
  }

  SetText(u"DeviceInfo", u"SerialNumber", u"SN-1");
  QNT_ESN_RECORD serial{sizeof(QNT_ESN_RECORD), 8, {}};
  EXPECT_EQ(esn(&serial), QNT_SUCCESS);
  EXPECT_EQ(std::u16string(serial.Text), u"SN-1");
  EXPECT_EQ(serial.UsedSize, 8u + 10u);
  QNT_ESN_RECORD shortRecord{40, 8, {}};
  EXPECT_EQ(esn(&shortRecord), QNT_E_INVALID_PARAMETER) << "a record too small for its room";

  SetText(u"DeviceInfo", u"UniqueUnitId", u"a0b1");
  QNT_UNIT_ID_RECORD id{sizeof(QNT_UNIT_ID_RECORD), 8, {}};
  EXPECT_EQ(unitId(&id), QNT_SUCCESS);
  EXPECT_EQ(id.UsedSize, 10u);
  EXPECT_EQ(id.Id[0], 0xA0);
  EXPECT_EQ(id.Id[1], 0xB1);
  SetText(u"DeviceInfo", u"UniqueUnitId", u"a0b");
  EXPECT_EQ(unitId(&id), QNT_E_NOT_AVAILABLE);
  EXPECT_EQ(unitId(nullptr), QNT_E_INVALID_PARAMETER);
  FreeLibrary(pxd);
  FreeLibrary(qnt);
}

// A window registered through the QNT library receives the trigger's message for
// each pull and release, until it is deregistered.
TEST_F(CDeviceInfoTest, TriggerReachesRegisteredWindows) {
  HMODULE qnt = LoadLibraryW(u"QNTAPI32.DLL");
  ASSERT_NE(qnt, nullptr);
  auto registerTrigger =
      reinterpret_cast<QntRegisterTriggerMessageEntry>(GetProcAddressW(qnt, u"QNT_RegisterTriggerMessage"));
  auto deregisterTrigger = reinterpret_cast<QntDeregisterTriggerEntry>(GetProcAddressW(qnt, u"QNT_DeregisterTrigger"));
  ASSERT_TRUE(registerTrigger && deregisterTrigger);

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = u"TriggerTestWindow";
  ASSERT_NE(RegisterClassW(&windowClass), 0);
  HWND window = CreateWindowExW(0, u"TriggerTestWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  HANDLE registration = nullptr;
  ASSERT_EQ(registerTrigger(0xFFFF, 0, window, 1425, &registration), QNT_SUCCESS);
  EXPECT_NE(registerTrigger(0xFFFF, 0, nullptr, 1425, &registration), QNT_SUCCESS);

  EXPECT_EQ(Platform::PullTrigger(true), 1u);
  EXPECT_EQ(Platform::PullTrigger(false), 1u);
  std::vector<WPARAM> received;
  MSG message{};
  while (PeekMessageW(&message, window, 1425, 1425, PM_REMOVE)) received.push_back(message.wParam);
  EXPECT_EQ(received, (std::vector<WPARAM>{1, 0}));

  EXPECT_EQ(deregisterTrigger(registration), QNT_SUCCESS);
  EXPECT_NE(deregisterTrigger(registration), QNT_SUCCESS);
  EXPECT_EQ(Platform::PullTrigger(true), 0u);
  EXPECT_FALSE(PeekMessageW(&message, window, 1425, 1425, PM_REMOVE));

  // A window that is gone loses its registration.
  ASSERT_EQ(registerTrigger(0xFFFF, 0, window, 1425, &registration), QNT_SUCCESS);
  DestroyWindow(window);
  EXPECT_EQ(Platform::PullTrigger(true), 0u);
  EXPECT_FALSE(Platform::DeregisterTriggerWindow(registration));
  FreeLibrary(qnt);
}

}  // namespace
