// The scanner input behind the plug-in test harness, on a throw-away device with the
// stand-in scanner library: the order and numbering of the scanners found, which
// scanners a profile's device list enables, first-available mode, starting and
// stopping with the data paths, single-scan requests, trigger messages, a device
// without the scanner library, and a scanned label arriving as packets. Also the
// binding's answers for missing entries and arguments.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "CScannerDevice.h"
#include "CScannerLibrary.h"
#include "CScannerPlugIn.h"
#include "CXmlNode.h"
#include "FileNames.h"
#include "Kernel/PlatformKernel.h"
#include "Modules/PlatformModules.h"
#include "PlugInTestHarness.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "Scanner/PlatformScanner.h"
#include "Testing/DeviceFixture.h"
#include "Testing/WaitUntil.h"
#include "Text/PlatformText.h"
#include "XmlHandle.h"

namespace {

namespace Scn = Platform::Scanner;
using PlugInTesting::CPlugInTestHarness;

using RegistryNames::kScannerKey;
using RegistryNames::kSingleScanModeKey;
// The OemInfo value under this key is what makes a device an ordinary or a special model, so tests
// write it before the plug-in is constructed.
constexpr const WCHAR* kDeviceInfoKey = u"Platform\\DeviceInfo";

// Creates the key when it is absent, so a test needs no earlier setup. A failed ASSERT returns
// from this helper only; the calling test is marked failed but runs on.
void SetText(const WCHAR* keyPath, const WCHAR* name, const std::u16string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The registry takes the size in bytes with the closing zero counted: u"SCN1:" has 5 characters,
  // so (5 + 1) * 2 = 12 bytes are stored.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

void SetNumber(const WCHAR* keyPath, const WCHAR* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

// A missing key means there is nothing to delete, and the result of the delete is dropped, so a
// value that was never written is no failure either. SetUp relies on this for a value that only
// some tests write.
void DeleteValue(const WCHAR* keyPath, const WCHAR* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, name);
  RegCloseKey(key);
}

Scn::ScannerSetup BuiltIn(const char16_t* name) { return {name, u"Built-in Imager", SCAN_KIND_BUILT_IN, true}; }
Scn::ScannerSetup Wireless(const char16_t* name) { return {name, u"Bluetooth Ring Scanner", SCAN_KIND_WIRELESS, true}; }
// A scanner whose find record has no kind flags: its kind comes from its friendly name.
Scn::ScannerSetup Named(const char16_t* name, const char16_t* friendlyName) { return {name, friendlyName, 0, false}; }

// The device's scanners become exactly these, in this order.
void ReplaceScanners(const std::vector<Scn::ScannerSetup>& scanners) {
  // Old scanners go by deleting their registry keys before the new ones are added, so a name in
  // both lists starts afresh and the order of adding is the order of the argument.
  for (const Scn::ScannerSetup& old : Scn::ListScanners()) {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (u"Platform\\Devices\\Scanner\\" + old.name).c_str());
  }
  for (const Scn::ScannerSetup& scanner : scanners) ASSERT_TRUE(Scn::AddScanner(scanner));
}

using Platform::Testing::WaitUntil;

// The call's own result is dropped, so a caller sees only the fields. Each call takes a new
// snapshot, which is why tests poll it inside WaitUntil instead of keeping one.
Scn::ScannerStatus Status(const char16_t* name) {
  Scn::ScannerStatus status;
  Scn::GetScannerStatus(name, &status);
  return status;
}

bool ReadPending(const char16_t* name) { return Status(name).readPending; }

// Holds one plug-in and the harness that drives it. A test first writes the registry and the
// scanner list, then calls Start, then configures and registers data paths. Registry values that
// the constructor reads have no effect on this plug-in when they are written after Start.
class CScannerPlugInTest : public Platform::Testing::CDeviceTest {
protected:
  // Gives each test the same starting point: an ordinary model, single-scan mode off and no
  // configured list of special models. Tests that need something else overwrite these values
  // before Start, and whatever an earlier test left in them is undone here.
  void SetUp() override {
    Platform::SetProgramDevicePath(FileNames::kEngineProgramPath);
    SetText(kDeviceInfoKey, u"OemInfo", u"VD100 Virtual Device");
    SetNumber(kSingleScanModeKey, u"Default", 0);
    DeleteValue(kScannerKey, RegistryNames::kSpecialModelsValue);
  }
  // Some tests call Stop themselves; a second call finds both pointers empty and does nothing.
  void TearDown() override { Stop(); }

  // The plug-in, made after the device is set up (its constructor reads the registry).
  void Start() {
    m_plugIn = std::make_unique<CScannerPlugIn>();
    // The harness is built on a reference to the plug-in, so the plug-in has to exist first and
    // must outlive it.
    m_harness = std::make_unique<CPlugInTestHarness>(*m_plugIn);
    ASSERT_EQ(m_harness->Init(), 0u);
  }
  void Stop() {
    // The harness goes first because it was built on the plug-in object that the next line
    // destroys.
    m_harness.reset();
    m_plugIn.reset();
  }

  // Keeps the plug-in's own order, so comparing with a whole vector checks the sorting as well as
  // the names.
  std::vector<std::u16string> Names() const {
    std::vector<std::u16string> names;
    for (const CScannerDevice* device : m_plugIn->Scanners()) names.emplace_back(device->GetName());
    return names;
  }
  std::vector<std::u16string> EnabledNames() const {
    std::vector<std::u16string> names;
    for (const CScannerDevice* device : m_plugIn->Scanners()) {
      if (device->IsEnabled()) names.emplace_back(device->GetName());
    }
    return names;
  }
  // Counts log lines, not occurrences: a line that holds the text twice adds one. The level must
  // match exactly, so the same text logged at another level is not counted.
  size_t LogsContaining(uint32_t level, const std::u16string& text) const {
    size_t count = 0;
    for (const PlugInTesting::LogLine& line : m_harness->Host().Logs()) {
      if (line.Level == level && line.Text.find(text) != std::u16string::npos) ++count;
    }
    return count;
  }

  // Declared before the harness, so that without a call to Stop the members would still be
  // destroyed in the right order, the harness first.
  std::unique_ptr<CScannerPlugIn> m_plugIn;
  std::unique_ptr<CPlugInTestHarness> m_harness;
};

TEST_F(CScannerPlugInTest, ScnNamesComeFirstByNumberAndOnlyScn1IsEnabled) {
  // Added out of order on purpose: neither the order of adding (3, 1, EXT1, 2) nor taking EXT1:
  // before SCN2: gives the expected list.
  ReplaceScanners({BuiltIn(u"SCN3:"), BuiltIn(u"SCN1:"), BuiltIn(u"EXT1:"), BuiltIn(u"SCN2:")});
  Start();
  EXPECT_EQ(m_plugIn->GetConfigDefinition(nullptr), 1u);  // no element: nothing is looked for
  EXPECT_TRUE(m_plugIn->Scanners().empty());
  const CXmlHandle definition(CreateXmlDocument());
  EXPECT_EQ(m_plugIn->GetConfigDefinition(definition.get()), 0u);  // finds the scanners, applies nothing
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"SCN1:", u"SCN2:", u"SCN3:", u"EXT1:"}));
  EXPECT_EQ(EnabledNames(), (std::vector<std::u16string>{u"SCN1:"}));
  EXPECT_EQ(LogsContaining(LogMessage, u"Scanner Device Found : SCN3:"), 1u);

  // Known scanners are kept: a later configuration does not look again.
  ReplaceScanners({BuiltIn(u"SCN1:")});
  m_harness->Configure("<PlugIn id='SCANNER'/>");
  EXPECT_EQ(Names().size(), 4u);
  EXPECT_EQ(LogsContaining(LogMessage, u"Scanner Device Found"), 4u);
}

// One row of the table: the device and the configuration that go in, and the enabled scanners,
// mode and log line that must come out. The label becomes part of the test's name, so it has to be
// unique and made of letters and digits.
struct DeviceListCase {
  const char* label;
  bool specialModel;
  std::vector<Scn::ScannerSetup> scanners;
  const char* config;
  std::vector<std::u16string> enabled;
  bool firstAvailable;
  const char16_t* notFoundLog;  // a name expected in "Scanner not found..." at level 1, or null
};

// Test names carry the label; the case itself is not printed byte by byte.
void PrintTo(const DeviceListCase& c, std::ostream* out) { *out << c.label; }

// Joins the fixture with the parameter interface, so each row runs with its own SetUp, plug-in and
// TearDown.
class CScannerDeviceListTest : public CScannerPlugInTest, public ::testing::WithParamInterface<DeviceListCase> {};

TEST_P(CScannerDeviceListTest, EnablesTheChosenScanners) {
  const DeviceListCase& c = GetParam();
  // Has to come before Start, because the constructor reads the registry. Rows with false keep the
  // ordinary model text that SetUp wrote.
  if (c.specialModel) SetText(kDeviceInfoKey, u"OemInfo", u"HB62 Rugged Handheld");
  ReplaceScanners(c.scanners);
  Start();
  m_harness->Configure(c.config);
  EXPECT_EQ(EnabledNames(), c.enabled);
  EXPECT_EQ(m_plugIn->IsFirstAvailableMode(), c.firstAvailable);
  // A null name means the log is not looked at; it does not check that no such line was written.
  if (c.notFoundLog != nullptr) {
    EXPECT_EQ(LogsContaining(LogError, std::u16string(u"Scanner not found in the scanner list: ") + c.notFoundLog), 1u);
  }
}

// A built-in scanner comes first here, so SCN1: is what the plug-in falls back to, and any other
// result shows that the device list was obeyed.
const std::vector<Scn::ScannerSetup> kMixed = {BuiltIn(u"SCN1:"), Wireless(u"SCN2:"), BuiltIn(u"SCN3:")};
// The wireless scanner comes first here, so a result of SCN2: shows that being built in counts for
// more than being first.
const std::vector<Scn::ScannerSetup> kWirelessFirst = {Wireless(u"SCN1:"), BuiltIn(u"SCN2:"), BuiltIn(u"SCN3:")};
// Nothing built in: attached scanners told by their names (SSI counts as attached on a special model).
const std::vector<Scn::ScannerSetup> kAttachedOnly = {Named(u"SCN1:", u"USB Scanner"),
                                                      Named(u"SCN2:", u"SSI Scan Engine")};

// The rows tell choosing by desc from falling back. A desc with Enabled 1 chooses, whatever its
// letter case ('scn2:' finds SCN2:). An id, or a desc without Enabled, chooses nothing, and the
// fallback applies: id 2 does not enable SCN3:. An unknown desc still counts as a choice, so
// nothing is enabled. The two attached scanners give SCN1: and first-available mode on a special
// model, but SCN2: on an ordinary one, where the SSI engine does not count as attached.
INSTANTIATE_TEST_SUITE_P(
    Profiles, CScannerDeviceListTest,
    ::testing::Values(DeviceListCase{"OneDeviceByDescDisablesTheOthers",
                                     false,
                                     kMixed,
                                     "<PlugIn id='SCANNER'><Device desc='SCN3:'><Enabled>1</Enabled></Device></PlugIn>",
                                     {u"SCN3:"},
                                     false,
                                     nullptr},
                      DeviceListCase{"TwoDevicesByDesc",
                                     false,
                                     kMixed,
                                     "<PlugIn id='SCANNER'><Device desc='scn2:'><Enabled>1</Enabled></Device>"
                                     "<Device desc='SCN3:'><Enabled>1</Enabled></Device></PlugIn>",
                                     {u"SCN2:", u"SCN3:"},
                                     false,
                                     nullptr},
                      // By id only: nothing is chosen by name, so the first built-in scanner wins.
                      DeviceListCase{
                          "DevicesWithoutDescThenTheFirstBuiltIn",
                          false,
                          kWirelessFirst,
                          "<PlugIn id='SCANNER'><Device id='0'/><Device id='2'><Enabled>1</Enabled></Device></PlugIn>",
                          {u"SCN2:"},
                          false,
                          nullptr},
                      DeviceListCase{"DescWithoutEnabledChoosesNothing",
                                     false,
                                     kMixed,
                                     "<PlugIn id='SCANNER'><Device desc='SCN3:'/></PlugIn>",
                                     {u"SCN1:"},
                                     false,
                                     nullptr},
                      DeviceListCase{"NoDeviceChildEnablesTheFirstNotExternal",
                                     false,
                                     kWirelessFirst,
                                     "<PlugIn id='SCANNER'/>",
                                     {u"SCN2:"},
                                     false,
                                     nullptr},
                      DeviceListCase{"UnknownScannerIsLoggedAndSkipped",
                                     false,
                                     kMixed,
                                     "<PlugIn id='SCANNER'><Device desc='SCN9:'><Enabled>1</Enabled></Device></PlugIn>",
                                     {},
                                     false,
                                     u"SCN9:"},
                      DeviceListCase{"SpecialModelWithoutBuiltInGoesFirstAvailable",
                                     true,
                                     kAttachedOnly,
                                     "<PlugIn id='SCANNER'/>",
                                     {u"SCN1:"},
                                     true,
                                     nullptr},
                      DeviceListCase{"AttachedOnlyOnAnOrdinaryModel",
                                     false,
                                     kAttachedOnly,
                                     "<PlugIn id='SCANNER'/>",
                                     {u"SCN2:"},
                                     false,
                                     nullptr},
                      DeviceListCase{"DeviceByNameEndsFirstAvailable",
                                     true,
                                     kAttachedOnly,
                                     "<PlugIn id='SCANNER'><Device desc='SCN2:'><Enabled>1</Enabled></Device></PlugIn>",
                                     {u"SCN2:"},
                                     false,
                                     nullptr}),
    [](const ::testing::TestParamInfo<DeviceListCase>& param) { return std::string(param.param.label); });

TEST_F(CScannerPlugInTest, FirstAvailableModeRunsTheFirstScannerThatOpens) {
  SetText(kDeviceInfoKey, u"OemInfo", u"HB62 Rugged Handheld");
  ReplaceScanners(kAttachedOnly);
  // Set before the plug-in exists, so that the first attempt to open SCN1: already fails and the
  // thread has to move on.
  ASSERT_TRUE(Scn::SetOpenError(u"SCN1:", SCAN_E_DEVICE_FAILURE));
  Start();
  m_harness->Configure("<PlugIn id='SCANNER'/>");
  ASSERT_TRUE(m_plugIn->IsFirstAvailableMode());
  m_harness->Register(0);
  // SCN1: cannot be opened, so the thread goes on to SCN2:, which is not even enabled.
  EXPECT_TRUE(WaitUntil([] { return ReadPending(u"SCN2:"); }));
  EXPECT_FALSE(Status(u"SCN1:").open);
  // The last path: the thread lets its scanner stop reading and ends.
  m_harness->Unregister(0);
  // Checked without waiting: the state must already have changed when Unregister returns. Index 1
  // is SCN2:, the scanner that was running.
  EXPECT_EQ(m_plugIn->Scanners().at(1)->GetState(), ScannerAborting);
}

TEST_F(CScannerPlugInTest, ScannersStartWithTheFirstPathAndStopWithTheLast) {
  ReplaceScanners({BuiltIn(u"SCN1:")});
  Start();
  m_harness->Configure("<PlugIn id='SCANNER'/>");
  m_harness->Register(0);
  // The control thread logs the start after it has let the read begin.
  ASSERT_TRUE(WaitUntil([&] { return ReadPending(u"SCN1:") && LogsContaining(3, u"Scanning Started.") == 1; }));
  // The count is compared with this starting value, not with zero, so labels read earlier on the
  // same device do not matter.
  const DWORD before = Status(u"SCN1:").labelsRead;
  // Path 1 joins before path 0 leaves, so there is no moment without a path. In the other order
  // path 0 would be the last one and the reading would stop.
  m_harness->Register(1);
  m_harness->Unregister(0);
  // Still the same open scanner, reading for path 1.
  Scn::ScannerLabel label;
  label.type = 3;
  label.data = "A1";
  ASSERT_TRUE(Scn::ScanLabel(u"SCN1:", label, 10000));
  // The label is read on another thread, so the packet has to be waited for before Sent() is
  // indexed.
  ASSERT_TRUE(m_harness->Host().WaitForSent(1));
  EXPECT_EQ(m_harness->Host().Sent().at(0).DataPath, 1);
  EXPECT_EQ(Status(u"SCN1:").labelsRead, before + 1);
  // Started once: a restart would have opened and started scanning again before the read.
  EXPECT_EQ(LogsContaining(LogMessage, u"Scanning Started."), 1u);

  // The last path stops the reading (the handle stays open); nothing is sent any more.
  m_harness->Unregister(1);
  EXPECT_EQ(m_plugIn->Scanners().at(0)->GetState(), ScannerAborting);
  EXPECT_TRUE(Status(u"SCN1:").open);
  // The result is ignored because it makes no difference here whether the label is taken; what
  // counts is that no second packet follows.
  Scn::ScanLabel(u"SCN1:", label, 300);
  EXPECT_EQ(m_harness->Host().Sent().size(), 1u);
}

// The scanners are added in reverse and the label goes to SCN2:, so the device number must come
// from the sorted list: SCN1: is 0 and SCN2: is 1. One label on two paths must give two packets
// that differ only in the path.
TEST_F(CScannerPlugInTest, ALabelTravelsDownEveryPathWithTheScannersNumber) {
  ReplaceScanners({BuiltIn(u"SCN2:"), BuiltIn(u"SCN1:")});
  Start();
  m_harness->Configure(
      "<PlugIn id='SCANNER'><Device desc='SCN1:'><Enabled>1</Enabled></Device>"
      "<Device desc='SCN2:'><Enabled>1</Enabled></Device></PlugIn>");
  m_harness->Register(4);
  m_harness->Register(7);
  // Only SCN2: has to be reading, since the label is handed to it alone.
  ASSERT_TRUE(WaitUntil([] { return ReadPending(u"SCN2:"); }));
  Scn::ScannerLabel label;
  label.type = 3;
  label.data = "0123456789";
  ASSERT_TRUE(Scn::ScanLabel(u"SCN2:", label, 10000));
  ASSERT_TRUE(m_harness->Host().WaitForSent(2));
  const auto sent = m_harness->Host().Sent();
  // Stops the test on a wrong count, because the loop below indexes both packets.
  ASSERT_EQ(sent.size(), 2u);
  const uint8_t paths[2] = {4, 7};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].DataPath, paths[i]);
    EXPECT_EQ(sent[i].DataPathIndex, 0);
    EXPECT_EQ(sent[i].Source, SourceScanner);
    EXPECT_EQ(sent[i].Device, 1);  // SCN2: is the second scanner
    // The codec is the label's type, which was set to 3 above, passed on unchanged.
    EXPECT_EQ(sent[i].Codec, 3);
    EXPECT_EQ(sent[i].PacketEncoding, EncodingUtf16);
    EXPECT_EQ(sent[i].Text(), u"0123456789");
  }
  // One log line for each path. They are waited for because the packets can be seen before their
  // lines are logged.
  EXPECT_TRUE(WaitUntil([&] { return LogsContaining(LogData, u"0123456789") == 2; }));
}

TEST_F(CScannerPlugInTest, SingleScanRequestsStartOrEndOnlyWhatTheyShould) {
  // Replaces the 0 from SetUp. It must be written before Start, since a plug-in takes its default
  // at construction.
  SetNumber(kSingleScanModeKey, u"Default", 1);
  ReplaceScanners({BuiltIn(u"SCN1:")});
  Start();
  ASSERT_TRUE(m_plugIn->SingleScanModeDefault());
  m_harness->Configure("<PlugIn id='SCANNER'/>");
  m_harness->Register(0);
  // This pointer is used across several later Configure calls; that works because known scanners
  // are kept, not searched for again.
  CScannerDevice* device = m_plugIn->Scanners().at(0);
  ASSERT_TRUE(device->IsSingleScanMode());
  // Sends the request through the same Configure entry as a profile; the root element
  // SingleScanMode in place of PlugIn tells the two apart.
  const auto request = [&](const char* status) {
    const std::string xml = std::string("<SingleScanMode status=\"") + status + "\" />";
    m_harness->Configure(xml.c_str());
  };

  // Status 0 with no cycle running: nothing opens.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  request("0");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(device->IsSingleScanCycleRunning());
  EXPECT_FALSE(Status(u"SCN1:").open);

  request("1");
  ASSERT_TRUE(WaitUntil([&] { return device->IsSingleScanCycleRunning() && ReadPending(u"SCN1:"); }));
  // Status 1 while the cycle runs: it goes on.
  request("1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(device->IsSingleScanCycleRunning());
  EXPECT_TRUE(Status(u"SCN1:").open);

  // Ending a cycle also closes the scanner. This differs from continuous reading, where the handle
  // stays open after the last path has gone.
  request("0");
  EXPECT_TRUE(WaitUntil([&] { return !device->IsSingleScanCycleRunning() && !Status(u"SCN1:").open; }));
}

TEST_F(CScannerPlugInTest, TriggerMessagesSetTheEventOfTheirLowWord) {
  Start();
  struct Case {
    WPARAM wParam;
    bool pressed;
  };
  // Only the low 16 bits count: 0x10000 has a low word of 0 and is a release, 0x10001 has 1 and is
  // a press. Any low word but zero is a press, as 0xFFFF shows. The rows alternate, so an event
  // left set by the row before would be noticed.
  const Case cases[] = {{1, true}, {0, false}, {0x10000, false}, {0x10001, true}, {0xFFFF, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wParam);
    // Called directly with no window. The function is static and must find the running plug-in by
    // itself, which is why Start comes first.
    CScannerPlugIn::WindowProc(nullptr, ScannerTriggerMessage, c.wParam, 0);
    // A timeout of 0 only asks for the state at this moment. Both events are asked, so setting the
    // right one is not enough: the other must be unset.
    EXPECT_EQ(WaitForSingleObject(m_plugIn->TriggerDownEvent(), 0) == WAIT_OBJECT_0, c.pressed);
    EXPECT_EQ(WaitForSingleObject(m_plugIn->TriggerUpEvent(), 0) == WAIT_OBJECT_0, !c.pressed);
  }
  // WM_CLOSE ends the window thread's message loop.
  CScannerPlugIn::WindowProc(nullptr, WM_CLOSE, 0, 0);
  MSG message{};
  EXPECT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(CScannerPlugInTest, WithoutTheScannerLibraryNothingIsFoundAndNothingBreaks) {
  const std::string library = Platform::Testing::TestDevice().HostPath(u"\\Windows\\Trevik32.dll");
  const std::string aside = library + ".aside";
  ASSERT_EQ(std::rename(library.c_str(), aside.c_str()), 0);
  // Puts the library back however the test ends, a failed ASSERT included, because later tests on
  // the same device need it. It is declared after the rename has succeeded, so a failed rename
  // leaves nothing to undo.
  struct Restore {
    std::string from, to;
    ~Restore() { std::rename(from.c_str(), to.c_str()); }
  } restore{aside, library};

  Start();
  m_harness->Configure("<PlugIn id='SCANNER'><Device desc='SCN1:'><Enabled>1</Enabled></Device></PlugIn>");
  EXPECT_TRUE(m_plugIn->Scanners().empty());
  EXPECT_FALSE(m_plugIn->Library().IsLoaded());
  EXPECT_EQ(LogsContaining(LogError, u"Scanner not found in the scanner list: SCN1:"), 1u);
  const CXmlHandle definition(CreateXmlDocument());
  EXPECT_EQ(m_plugIn->GetConfigDefinition(definition.get()), 0u);
  EXPECT_EQ(definition->GetChildCount(), 0);  // no scanner, no Device element
  // Registering a path succeeds even with no scanner to start, and the host is still notified.
  EXPECT_EQ(m_harness->Register(0), 0u);
  const auto notifications = m_harness->Host().Notifications();
  ASSERT_FALSE(notifications.empty());
  EXPECT_EQ(notifications.back().Event, 2u);
  EXPECT_EQ(notifications.back().Value, 0u);
  m_harness->Configure("<SingleScanMode status=\"1\" />");
  EXPECT_EQ(m_harness->Unregister(0), 0u);
  m_harness->Configure(nullptr);
  // Stopped here and not in TearDown, because restore puts the library back when this body ends;
  // the plug-in is thus also taken down while the library is absent.
  Stop();
}

TEST_F(CScannerPlugInTest, DefaultsComeFromTheRegistryAndTheProgramFolder) {
  struct Case {
    bool present;
    DWORD value;
    bool on;
  };
  // Only the value 1 switches the mode on; a missing value and 2 both leave it off. Each row makes
  // a new plug-in, since the value is read at construction.
  for (const Case& c : {Case{false, 0, false}, Case{true, 1, true}, Case{true, 2, false}}) {
    SCOPED_TRACE(c.value);
    if (c.present) {
      SetNumber(kSingleScanModeKey, u"Default", c.value);
    } else {
      DeleteValue(kSingleScanModeKey, u"Default");
    }
    CScannerPlugIn plugIn;
    EXPECT_EQ(plugIn.SingleScanModeDefault(), c.on);
  }

  CScannerPlugIn plugIn;
  CXmlNode* feedback = plugIn.DefaultGoodDecodeFeedback();
  // An ASSERT, not an EXPECT, because the lines below dereference the node.
  ASSERT_NE(feedback, nullptr);
  EXPECT_TRUE(feedback->IsName("GoodDecode"));
  EXPECT_STREQ(feedback->GetPathValue("Beeper.Enabled", "?", nullptr), "0");
  EXPECT_STREQ(feedback->GetPathValue("Beeper.Freq", "?", nullptr), "3000");
  EXPECT_STREQ(feedback->GetPathValue("LED.Time", "?", nullptr), "1000");
  EXPECT_STREQ(feedback->GetPathValue("WaveFile.File", "?", nullptr), "\\Program Files\\Orvane\\Wav\\Decode_fast.wav");
}

TEST_F(CScannerPlugInTest, SpecialModelNamesAreConfigurable) {
  EXPECT_EQ(CScannerPlugIn::SpecialModelNames().size(), 4u);
  // Both ';' and ',' separate names, blanks around a name are cut, letters become capitals and
  // empty parts are dropped: " ab1 " gives AB1, "Cd2" gives CD2, and the two parts after it give
  // nothing.
  SetText(kScannerKey, RegistryNames::kSpecialModelsValue, u" ab1 ;Cd2,, ");
  EXPECT_EQ(CScannerPlugIn::SpecialModelNames(), (std::vector<std::u16string>{u"AB1", u"CD2"}));

  // The configured list decides: this OEM text is special now.
  SetText(kDeviceInfoKey, u"OemInfo", u"xx cd2 yy");
  ReplaceScanners(kAttachedOnly);
  Start();
  m_harness->Configure("<PlugIn id='SCANNER'/>");
  EXPECT_TRUE(m_plugIn->IsFirstAvailableMode());
}

// ---------------------------------------------------------------- the binding

TEST(CScannerLibraryTest, MissingEntriesAndArgumentsAnswerEntryMissing) {
  // Called for its effect alone: this test does not use the device fixture, yet Load below needs
  // the device's files.
  Platform::Testing::TestDevice();
  CScannerLibrary unloaded;
  ASSERT_FALSE(unloaded.IsLoaded());
  // One zeroed buffer serves for every structure argument. Its content does not matter, because
  // none of the calls below is meant to get as far as the library.
  BYTE record[SCAN_FIND_RECORD_SIZE] = {};
  BYTE decoder = 0;
  DWORD value = 0;
  SCAN_HANDLE handle = 0;
  SCAN_FIND_HANDLE find = 0;
  // The calls that take a scanner handle, with every other argument given.
  const auto handleCalls = [&](const CScannerLibrary& library, SCAN_HANDLE h) {
    return std::vector<DWORD>{library.CallEnable(h),
                              library.CallDisable(h),
                              library.CallFlush(h),
                              library.CallClose(h),
                              library.CallReadLabelWait(h, record, 0),
                              library.CallSetSoftTrigger(h, &value),
                              library.CallRegisterScanMessage(h, reinterpret_cast<HWND>(2), 1424),
                              library.CallDeregisterScanMessage(h),
                              library.CallGetSupportedDecoders(h, record),
                              library.CallGetEnabledDecoders(h, record),
                              library.CallSetEnabledDecoders(h, record),
                              library.CallGetDecoderParams(h, &decoder, record),
                              library.CallSetDecoderParams(h, &decoder, record),
                              library.CallGetUpcEanParams(h, record),
                              library.CallSetUpcEanParams(h, record),
                              library.CallGetReaderParams(h, record),
                              library.CallSetReaderParams(h, record),
                              library.CallGetInterfaceParams(h, record),
                              library.CallSetInterfaceParams(h, record),
                              library.CallGetScanParameters(h, record),
                              library.CallSetScanParameters(h, record),
                              library.CallGetDeviceInfo(h, record),
                              library.CallVknGetSupportedAttributes(h, nullptr, &value),
                              library.CallVknGetAttribute(h, 0, record),
                              library.CallVknSetAttribute(h, record)};
  };
  // The handle is 1 here, so no argument is missing and the unloaded entry points alone can be the
  // reason for the answer.
  for (const DWORD result : handleCalls(unloaded, 1)) EXPECT_EQ(result, SCAN_E_ENTRY_MISSING);
  EXPECT_EQ(unloaded.CallFindFirst(record, &find), SCAN_E_ENTRY_MISSING);
  EXPECT_EQ(unloaded.CallFindNext(record, 1), SCAN_E_ENTRY_MISSING);
  EXPECT_EQ(unloaded.CallFindClose(1), SCAN_E_ENTRY_MISSING);
  EXPECT_EQ(unloaded.CallOpen(u"SCN1:", &handle), SCAN_E_ENTRY_MISSING);
  EXPECT_EQ(unloaded.CallDeallocateBuffer(record), SCAN_E_ENTRY_MISSING);
  // This call returns a pointer, not a code, so a null result stands for the missing entry.
  EXPECT_EQ(unloaded.CallAllocateBuffer(TRUE, 100), nullptr);

  CScannerLibrary library;
  ASSERT_EQ(library.Load(), 1u);
  const HMODULE module = library.Module;
  EXPECT_EQ(library.Load(), 1u);  // loaded once
  EXPECT_EQ(library.Module, module);
  // A loaded library is never reached with a required argument missing.
  size_t index = 0;
  // Handle 0 counts as a missing argument. The index is printed on failure and tells which call of
  // the list went wrong.
  for (const DWORD result : handleCalls(library, 0)) EXPECT_EQ(result, SCAN_E_ENTRY_MISSING) << index++;
  EXPECT_EQ(library.CallFindFirst(nullptr, &find), SCAN_E_ENTRY_MISSING);
  EXPECT_EQ(library.CallFindNext(nullptr, 1), SCAN_E_ENTRY_MISSING);
  EXPECT_EQ(library.CallFindClose(0), SCAN_E_ENTRY_MISSING);
  EXPECT_EQ(library.CallOpen(nullptr, &handle), SCAN_E_ENTRY_MISSING);
  EXPECT_EQ(library.CallDeallocateBuffer(nullptr), SCAN_E_ENTRY_MISSING);
  // From here the handle is 1, so it passes the check for zero although no scanner was opened; the
  // null pointer is what must stop each call before it reaches the library.
  EXPECT_EQ(library.CallReadLabelWait(1, nullptr, 0), SCAN_E_ENTRY_MISSING);
  EXPECT_EQ(library.CallSetSoftTrigger(1, nullptr), SCAN_E_ENTRY_MISSING);
  EXPECT_EQ(library.CallRegisterScanMessage(1, nullptr, 1424), SCAN_E_ENTRY_MISSING);
  EXPECT_EQ(library.CallGetDecoderParams(1, nullptr, record), SCAN_E_ENTRY_MISSING);
  EXPECT_EQ(library.CallGetDeviceInfo(1, nullptr), SCAN_E_ENTRY_MISSING);
  EXPECT_EQ(library.CallVknGetSupportedAttributes(1, nullptr, nullptr), SCAN_E_ENTRY_MISSING);
  // Free answers 1 when it let go of a library and 0 when none was loaded. It also clears the
  // entry points, so a later call finds Open null and not an address in an unloaded module.
  EXPECT_EQ(library.Free(), 1u);
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_EQ(library.Open, nullptr);
  EXPECT_EQ(library.Free(), 0u);
}

}  // namespace
