// Tests of the output macros through CDataIterator, against device settings the test
// sets: every macro for a scanner, a serial and a magnetic-stripe packet, the device
// texts' fallbacks and caches (on a clock of the test's own), the label type table,
// and the foreground application's items with the device's text application in front.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CDataIterator.h"
#include "CMacroExpander.h"
#include "IDataIteratorEngine.h"
#include "IpAddressText.h"
#include "Kernel/PlatformKernel.h"
#include "LabelTypeTable.h"
#include "PlugInTestHarness.h"
#include "Registry/PlatformRegistry.h"
#include "Testing/DeviceFixture.h"
#include "Testing/WaitUntil.h"
#include "Text/PlatformText.h"
#include "Windows/PlatformWindows.h"

namespace {

// Drives the macros end to end: a test writes device settings to the registry, passes a packet
// holding macro text to a CDataIterator and compares the characters that come out. Clock and ticks
// come from the two globals here, so dates and cache ages are exact and move only when a test
// moves them. The fixture resets the ticks and the settings before each test and clears the engine
// afterwards. Because the iterator keeps its caches, a test that must see a changed setting at
// once creates a new one.
DWORD g_ticks = 1000;
DWORD TestTicks() { return g_ticks; }

// The third field is the day of the week, counted from 0 for Sunday. It must agree with the date,
// since the weekday macro is tested as well.
SYSTEMTIME g_now{2026, 3, 6, 7, 14, 5, 9, 0};  // Saturday 7 March 2026, 14:05:09
void TestLocalTime(SYSTEMTIME* time) { *time = g_now; }

constexpr MacroClock kTestClock{&TestTicks, &TestLocalTime};

// Writes one text value below the "Platform" key. The ASSERT needs a void function and leaves only
// this helper, so the calling test goes on after a failure.
void SetText(const char16_t* subKey, const char16_t* name, const std::u16string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(u"Platform\\") + subKey).c_str(), 0, nullptr, 0, 0,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminator: "SN-42" is written as 12 bytes.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

void SetNumber(const char16_t* subKey, const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(u"Platform\\") + subKey).c_str(), 0, nullptr, 0, 0,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

// The packet points at the characters of text without copying them, so text must outlive it. The
// code 0x35 is what the label macros show as "EAN 13", "53" and "35".
DataPacket Packet(uint8_t source, const std::u16string& text) {
  DataPacket packet;
  packet.DataPath = 3;
  packet.Source = source;
  packet.Codec = 0x35;
  packet.PacketEncoding = EncodingUtf16;
  packet.DataLength = static_cast<uint32_t>(text.size());
  packet.Data = text.data();
  return packet;
}

// Runs one packet through the iterator and collects characters until Next returns 0. The packet
// and its text stay alive for the whole loop. The iterator belongs to the caller, so its caches
// last from one call to the next.
std::u16string Expand(CDataIterator& iterator, uint8_t source, const std::u16string& text) {
  const DataPacket packet = Packet(source, text);
  iterator.Begin(&packet);
  std::u16string out;
  WCHAR c = 0;
  while (iterator.Next(&c) != 0) out += c;
  return out;
}

class CFakeEngine final : public IDataIteratorEngine {
public:
  // Answers 17 only for path 3, the DataPath set by Packet, so the expected "17" also shows that
  // the packet's own path was asked for.
  uint32_t GetQueueStepValue(uint32_t path) override { return path == 3 ? 17 : 0; }
  bool GetProfileName(WCHAR* buffer, uint32_t size) override {
    const std::u16string name = u"Warehouse";
    if (size == 0) return true;
    // Cuts the name to leave room for the terminator; the test above keeps size - 1 from wrapping.
    const size_t length = name.size() < size - 1 ? name.size() : size - 1;
    name.copy(buffer, length);
    buffer[length] = 0;
    return true;
  }
};

class CMacroTest : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override {
    // The cache test leaves the ticks at another value, so each test starts again from 1000.
    g_ticks = 1000;
    SetText(u"Network", u"Adapters", u"0.0.0.0;192.168.1.5,10.0.0.1");
    SetText(u"DeviceInfo", u"OemInfo", u"VD200 Test Device");
    SetText(u"DeviceInfo", u"OemVersion", u"3.7.123");
    SetText(u"DeviceInfo", u"SerialNumber", u"SN-42");
    SetText(u"DeviceInfo", u"UniqueUnitId", u"00112233445566778899aabbccddeeff");
    SetNumber(u"Power", u"Available", 1);
    // A single digit, so that the expected "05" shows the padding.
    SetNumber(u"Power", u"BatteryLifePercent", 5);
  }
  // The engine is set for the whole process, and a test may point it at a local object, so it must
  // not stay set for the next test.
  void TearDown() override { SetDataIteratorEngine(nullptr); }
};

struct MacroCase {
  const char16_t* Macro;
  const char16_t* Scanner;  // the text for a scanner packet
  const char16_t* Other;    // for serial and magnetic-stripe packets; null: as for the scanner
};

// Runs the whole table once per source. A row whose expected text equals the macro itself marks a
// macro that is not expanded, and such a row must also add one log entry.
TEST_F(CMacroTest, EveryMacroForEverySource) {
  const std::vector<MacroCase> cases = {
      {u"\\m01", u"EAN 13", u"\\m01"},
      {u"\\m02", u"53", u"\\m02"},
      {u"\\m03", u"35", u"\\m03"},
      {u"\\m04", u"17", nullptr},
      {u"\\m20", u"192.168.1.5", nullptr},
      {u"\\m21", u"192", nullptr},
      {u"\\m22", u"168", nullptr},
      {u"\\m23", u"1", nullptr},
      {u"\\m24", u"5", nullptr},
      {u"\\m25", u"192.168.001.005", nullptr},
      {u"\\m26", u"192", nullptr},
      {u"\\m27", u"168", nullptr},
      {u"\\m28", u"001", nullptr},
      {u"\\m29", u"005", nullptr},
      {u"\\m40", u"VD200 Test Device", nullptr},
      {u"\\m41", u"03.07.0123", nullptr},
      {u"\\m42", u"SN-42", nullptr},
      {u"\\m43", u"0011223344556677-8899aabbccddeeff", nullptr},
      {u"\\m44", u"05", nullptr},
      {u"\\m50", u"2026.03.07", nullptr},
      {u"\\m51", u"2026", nullptr},
      {u"\\m52", u"26", nullptr},
      {u"\\m53", u"03", nullptr},
      {u"\\m54", u"March", nullptr},
      {u"\\m55", u"07", nullptr},
      {u"\\m56", u"Sat", nullptr},
      {u"\\m60", u"14:05:09", nullptr},
      {u"\\m61", u"2:05:09 PM", nullptr},
      {u"\\m62", u"14", nullptr},
      {u"\\m63", u"2", nullptr},
      {u"\\m64", u"05", nullptr},
      {u"\\m65", u"09", nullptr},
      {u"\\m66", u"pm", nullptr},
      {u"\\m67", u"PM", nullptr},
      {u"\\m74", u"Warehouse", nullptr},
      // Unknown items and groups come out as their own text.
      {u"\\m05", u"\\m05", nullptr},
      {u"\\m2a", u"\\m2a", nullptr},
      {u"\\m45", u"\\m45", nullptr},
      {u"\\m57", u"\\m57", nullptr},
      {u"\\m68", u"\\m68", nullptr},
      {u"\\m75", u"\\m75", nullptr},
      {u"\\m10", u"\\m10", nullptr},
      {u"\\m30", u"\\m30", nullptr},
      {u"\\m8x", u"\\m8x", nullptr},
  };
  CFakeEngine engine;
  SetDataIteratorEngine(&engine);
  for (const uint8_t source : {uint8_t{SourceScanner}, uint8_t{SourceSerial}, uint8_t{SourceMSR}}) {
    // A new host and iterator for each source, so the log count starts from zero.
    PlugInTesting::CRecordingHost host;
    CDataIterator iterator(kTestClock);
    iterator.SetHost(&host);
    size_t invalid = 0;
    for (const MacroCase& macro : cases) {
      // The macro is four characters long, such as "\m01", and plain ASCII, so it can be narrowed
      // for the trace text.
      SCOPED_TRACE(std::to_string(source) + " " + std::string(macro.Macro, macro.Macro + 4));
      const std::u16string expected = source == SourceScanner || macro.Other == nullptr ? macro.Scanner : macro.Other;
      // The angle brackets show that the text on both sides of the macro comes through unchanged.
      EXPECT_EQ(Expand(iterator, source, std::u16string(u"<") + macro.Macro + u">"), u"<" + expected + u">");
      // Compares the characters, not the pointers, because expected is a string.
      if (expected == macro.Macro) {
        ++invalid;
        // ASSERT stops the test here, so that back() below is never called on an empty log.
        ASSERT_EQ(host.Logs().size(), invalid);
        EXPECT_EQ(host.Logs().back().Text, std::u16string(u"Invalid macro code : ") + macro.Macro);
        EXPECT_EQ(host.Logs().back().Level, 2u);
      }
    }
    // No expanded macro may log anything: the total is 9 for the scanner, and 12 for the other
    // sources, for which the three label items are invalid too.
    EXPECT_EQ(host.Logs().size(), invalid);
  }
}

// Checks the 12-hour clock at its turning points: hour 0 must read 12 AM and hour 12 must read 12
// PM.
TEST_F(CMacroTest, ClockItemsAroundMidnightAndNoon) {
  CDataIterator iterator(kTestClock);
  g_now = SYSTEMTIME{2025, 12, 3, 31, 0, 7, 3, 0};
  EXPECT_EQ(Expand(iterator, SourceSerial, u"\\m63 \\m66 \\m67 \\m61 \\m54 \\m56"),
            u"12 am AM 12:07:03 AM December Wed");
  g_now = SYSTEMTIME{2025, 1, 0, 5, 12, 0, 0, 0};
  EXPECT_EQ(Expand(iterator, SourceSerial, u"\\m63\\m66 \\m50"), u"12pm 2025.01.05");
  // SetUp does not reset the date, so the test puts it back for those that follow.
  g_now = SYSTEMTIME{2026, 3, 6, 7, 14, 5, 9, 0};
}

// Runs each adapter list through the plain address, the padded address, and the fourth octet plain
// and padded. An empty octet stays empty in the plain form but pads to "000".
TEST_F(CMacroTest, AddressForms) {
  struct AddressCase {
    const char16_t* Adapters;
    const char16_t* Expected;  // \m20 \m25 \m24 \m29
  };
  const AddressCase cases[] = {
      {u"", u"0.0.0.0 000.000.000.000 0 000"},
      {u"0.0.0.0", u"0.0.0.0 000.000.000.000 0 000"},
      {u"192.168.100.200", u"192.168.100.200 192.168.100.200 200 200"},
      {u"0.0.0.0,10.2.3.44;192.168.1.5", u"10.2.3.44 010.002.003.044 44 044"},
      {u"1234.5678.9012.345", u"1234.5678.9012. 1234.5678.9012.  000"},  // cut to 15 characters by the record
  };
  for (const AddressCase& address : cases) {
    SCOPED_TRACE(Platform::ToUtf8(address.Adapters));
    SetText(u"Network", u"Adapters", address.Adapters);
    // The ticks stand still here, so a shared iterator would go on answering with the first case's
    // address.
    CDataIterator iterator(kTestClock);
    EXPECT_EQ(Expand(iterator, SourceScanner, u"\\m20 \\m25 \\m24 \\m29"), address.Expected);
  }
  EXPECT_EQ(PaddedIpAddress(u"1234.5678.9012.3"), u"") << "longer than 15 characters";
  // Only the octets present are padded; missing ones are not added.
  EXPECT_EQ(PaddedIpAddress(u"1.2"), u"001.002");
  // Octets are numbered from 1, and one beyond the end of the text is empty.
  EXPECT_EQ(IpOctet(u"1.2", 3), u"");
}

// Covers padding below 10 and the cap at 99, with a new iterator for each level because the
// battery text is cached.
TEST_F(CMacroTest, BatteryLevels) {
  const std::pair<DWORD, const char16_t*> cases[] = {{0, u"00"},  {5, u"05"},   {42, u"42"},
                                                     {99, u"99"}, {100, u"99"}, {255, u"99"}};
  for (const auto& [percent, expected] : cases) {
    SetNumber(u"Power", u"BatteryLifePercent", percent);
    CDataIterator iterator(kTestClock);
    EXPECT_EQ(Expand(iterator, SourceMSR, u"\\m44"), expected) << percent;
  }
  // The level is still 255 from the last case, so "00" can only come from the failed query and not
  // from the cap.
  SetNumber(u"Power", u"Available", 0);
  CDataIterator iterator(kTestClock);
  EXPECT_EQ(Expand(iterator, SourceMSR, u"\\m44"), u"00") << "a failed power query reads 0";
}

// The IP address and the battery are looked up again only after more than 2000 ms;
// the OEM and unit texts once per iterator.
TEST_F(CMacroTest, CachesAndTheirRefresh) {
  CDataIterator iterator(kTestClock);
  const std::u16string macros = u"\\m20|\\m44|\\m40|\\m41|\\m42|\\m43";
  EXPECT_EQ(Expand(iterator, SourceScanner, macros),
            u"192.168.1.5|05|VD200 Test Device|03.07.0123|SN-42|0011223344556677-8899aabbccddeeff");
  // Every setting is changed, but the ticks are not moved yet, so what appears later depends on
  // the caches alone.
  SetText(u"Network", u"Adapters", u"10.9.8.7");
  SetNumber(u"Power", u"BatteryLifePercent", 80);
  SetText(u"DeviceInfo", u"OemInfo", u"Other");
  SetText(u"DeviceInfo", u"OemVersion", u"9.9.9");
  SetText(u"DeviceInfo", u"SerialNumber", u"SN-43");
  SetText(u"DeviceInfo", u"UniqueUnitId", u"ff");
  // The age is now exactly 2000 ms, which is not more than the limit, so every old text must still
  // appear.
  g_ticks += 2000;
  EXPECT_EQ(Expand(iterator, SourceScanner, macros),
            u"192.168.1.5|05|VD200 Test Device|03.07.0123|SN-42|0011223344556677-8899aabbccddeeff");
  // At 2001 ms the address and the battery are read again, while the four texts that are kept for
  // good stay as they were.
  g_ticks += 1;
  EXPECT_EQ(Expand(iterator, SourceScanner, macros),
            u"10.9.8.7|80|VD200 Test Device|03.07.0123|SN-42|0011223344556677-8899aabbccddeeff");
  // This jump makes the battery text stale, so 80 is read again and stamped just below the wrap.
  g_ticks = 0xFFFFFFF0u;  // the tick count wraps
  EXPECT_EQ(Expand(iterator, SourceScanner, u"\\m44"), u"80");
  SetNumber(u"Power", u"BatteryLifePercent", 60);
  // The unsigned age is 0x10 - 0xFFFFFFF0 = 32, well under the limit, so the new level of 60 must
  // not show yet.
  g_ticks = 0x10;
  EXPECT_EQ(Expand(iterator, SourceScanner, u"\\m44"), u"80") << "32 ms across the wrap";
  // A second iterator has caches of its own and sees all the new settings. "9.9.9" is padded to
  // "09.09.0009", and the one-byte identifier has no '-'.
  CDataIterator fresh(kTestClock);
  EXPECT_EQ(Expand(fresh, SourceScanner, macros), u"10.9.8.7|60|Other|09.09.0009|SN-43|ff");
}

// Goes through three states: libraries that report failure, records filled to their end, and
// libraries that cannot be loaded. Each block creates its own iterator, because fallback texts are
// cached and libraries are loaded only in the constructor.
TEST_F(CMacroTest, DeviceTextFallbacks) {
  // Libraries that answer failure.
  SetText(u"DeviceInfo", u"OemVersion", u"");
  SetText(u"DeviceInfo", u"SerialNumber", u"");
  // Not hexadecimal, which makes the identifier query fail.
  SetText(u"DeviceInfo", u"UniqueUnitId", u"xyz");
  {
    CDataIterator iterator(kTestClock);
    // No engine is set in this test, so the profile item gives its fallback as well.
    EXPECT_EQ(Expand(iterator, SourceSerial, u"\\m41|\\m42|\\m43|\\m74"),
              u"00.00.0000|DEVICE SERIAL UNKNOWN|DEVICE UUID UNKNOWN|CURRENT PROFILE UNKNOWN");
  }
  // The longest identifier and serial the records hold.
  SetText(u"DeviceInfo", u"UniqueUnitId", u"000102030405060708090a0b0c0d0e0f1011121314151617");
  // Of these 26 letters the first 21 are expected back, because the record's last character is
  // given up for the terminator.
  SetText(u"DeviceInfo", u"SerialNumber", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  {
    CDataIterator iterator(kTestClock);
    EXPECT_EQ(Expand(iterator, SourceSerial, u"\\m43|\\m42"),
              u"0001020304050607-08090a0b0c0d0e0f-1011121314151617|ABCDEFGHIJKLMNOPQRSTU");
  }
  // Libraries the device does not have.
  Platform::Testing::CTestDevice& device = Platform::Testing::TestDevice();
  const std::string qnt = device.HostPath(u"\\Windows\\QNTAPI32.DLL");
  const std::string pxd = device.HostPath(u"\\Windows\\PXD.DLL");
  // Renaming hides the files from the loader. The iterators above are gone by now, and their
  // destructors have freed the libraries.
  ASSERT_EQ(std::rename(qnt.c_str(), (qnt + ".off").c_str()), 0);
  ASSERT_EQ(std::rename(pxd.c_str(), (pxd + ".off").c_str()), 0);
  // A valid serial number again, so the fallback expected below must come from the missing library
  // and not from the setting.
  SetText(u"DeviceInfo", u"SerialNumber", u"SN-42");
  {
    CDataIterator iterator(kTestClock);
    // EXPECT lets the test go on after a mismatch, so the names below are still put back.
    EXPECT_EQ(Expand(iterator, SourceScanner, u"\\m41|\\m42|\\m43"),
              u"00.00.0000|DEVICE SERIAL UNKNOWN|DEVICE UUID UNKNOWN");
  }
  std::rename((qnt + ".off").c_str(), qnt.c_str());
  std::rename((pxd + ".off").c_str(), pxd.c_str());
}

TEST_F(CMacroTest, LabelTypeTable) {
  size_t named = 0;
  // Wider than the uint8_t it is cast to, so the loop can reach 256 and end.
  for (unsigned code = 0; code < 256; ++code) {
    if (std::u16string(LabelTypeName(static_cast<uint8_t>(code))) != u"UNKNOWN SYMBOLOGY") ++named;
  }
  // Checks the whole table by its size; adding or removing a named code changes this number.
  EXPECT_EQ(named, 55u);
  // Samples named codes and some without a name, among them neighbours such as 0x3C and 0x3D, 0x7A
  // and 0x7B, and both ends of the range.
  const std::pair<uint8_t, const char16_t*> cases[] = {{0x30, u"UPCE 0"},
                                                       {0x35, u"EAN 13"},
                                                       {0x3C, u"CODE 128"},
                                                       {0x3D, u"UNKNOWN SYMBOLOGY"},
                                                       {0x40, u"PDF4 17"},
                                                       {0x4A, u"QRCODE"},
                                                       {0x5A, u"SUPPLIMENTARY 5"},
                                                       {0x74, u"AZTEC"},
                                                       {0x7A, u"MATRIX 2 OF 5"},
                                                       {0x7B, u"UNKNOWN SYMBOLOGY"},
                                                       {0x00, u"UNKNOWN SYMBOLOGY"},
                                                       {0xFF, u"UNKNOWN SYMBOLOGY"}};
  for (const auto& [code, name] : cases) EXPECT_EQ(std::u16string(LabelTypeName(code)), name) << int{code};

  CDataIterator iterator(kTestClock);
  std::u16string text = u"\\m01";
  // Built here rather than through Expand, because Packet always sets 0x35 and this case needs a
  // code without a name.
  DataPacket packet = Packet(SourceScanner, text);
  packet.Codec = 0xFF;
  iterator.Begin(&packet);
  std::u16string out;
  WCHAR c = 0;
  while (iterator.Next(&c) != 0) out += c;
  EXPECT_EQ(out, u"UNKNOWN SYMBOLOGY");
}

// The foreground application's items, without one and with the device's text
// application in front.
TEST_F(CMacroTest, ForegroundApplication) {
  // The version item stands last and is expected to be empty for the test program, so the result
  // ends with the bar.
  const std::u16string macros = u"\\m71|\\m72|\\m73|\\m70";
  if (GetForegroundWindow() == nullptr) {
    CDataIterator iterator(kTestClock);
    EXPECT_EQ(Expand(iterator, SourceScanner, macros),
              u"UNKNOWN APPLICATION|UNKNOWN APPLICATION|UNKNOWN WINDOW TITLE|");
  }
  // Gives the window items a known program, so that path, file name and title can be compared
  // exactly.
  Platform::Testing::CDeviceProgram app(u"\\Windows\\OVTextApp.exe", u"");
  ASSERT_TRUE(app.Started());
  HWND window = nullptr;
  Platform::Testing::WaitUntil(
      [&] {
        // Succeeds only once the window found earlier is really in front. Otherwise it looks the
        // window up again, asks for it to be brought forward and leaves the check to the next
        // poll.
        if (window != nullptr && GetForegroundWindow() == window) return true;
        window = FindWindowW(u"OVTextApp", nullptr);
        if (window != nullptr) SetForegroundWindow(window);
        return false;
      },
      10000, 50);
  ASSERT_EQ(GetForegroundWindow(), window);
  CDataIterator iterator(kTestClock);
  // The same path appears whole for item 1 and cut after its last backslash for item 2.
  EXPECT_EQ(Expand(iterator, SourceScanner, macros), u"\\Windows\\OVTextApp.exe|OVTextApp.exe|Text Application|");
}

}  // namespace
