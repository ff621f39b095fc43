// The scanner device's own settings from a Device element: label buffer, soft trigger,
// reconnection time-out, single-scan mode and the decode feedback, read through
// SetConfig and Configure on a device of the scanner input (not opened).
#include <gtest/gtest.h>

#include <string>

#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "ScannerDeviceTestSupport.h"

namespace {

using ScannerDeviceTesting::ParseXml;
using Access = CScannerDeviceTestAccess;

// Fixture for settings that can be checked without opening the scanner. The program path is set
// before each test because the default good-decode sound is the program folder followed by the
// wave name, and the feedback test compares that full path.
class CScannerSettingsTest : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override { Platform::SetProgramDevicePath(ScannerDeviceTesting::kEngineProgram); }

  // A configured device of a fresh input (the input's default feedback and
  // single-scan default come from the instance).
  void Apply(CScannerDevice& device, const std::string& deviceXml, uint32_t* result = nullptr) {
    auto element = ParseXml(deviceXml.c_str());
    // A fatal assertion leaves only this helper, not the calling test, so on unreadable XML the
    // test goes on and the caller's result keeps the value it had.
    ASSERT_NE(element, nullptr) << deviceXml;
    device.SetConfig(element.get());
    // Configure applies the default document first and this element second. The device was not
    // opened, so no scanner values are written into the default document, and its pass puts the
    // built-in constants back before the element is read.
    const uint32_t configured = device.Configure();
    if (result != nullptr) *result = configured;
  }

  // A record without a sound has a null WaveFile, and a string must not be built from a null
  // pointer, so it becomes an empty string.
  static std::u16string Wave(const FeedbackSettings* record) {
    return record->WaveFile != nullptr ? std::u16string(record->WaveFile) : std::u16string();
  }
};

// One Device element and what must be left in the device after it. The last field is Configure's
// return value: 1 when the user's element holds Decoders, ScanParams, ReaderParams or
// InterfaceParams, even an empty one, otherwise 0.
struct SettingsCase {
  const char* children;
  DWORD bufferSize;
  bool textBuffer;
  uint32_t binaryMode;
  bool softTrigger;
  DWORD pause;
  DWORD reconnection;
  uint32_t result;
};

TEST_F(CScannerSettingsTest, DeviceElementGivesTheDeviceSettings) {
  // Limits and odd input. A Timeout of 50 is raised to 100 and 6000 lowered to 5000; -1 becomes
  // 4294967295 as a DWORD and so also ends at 5000. With Enabled 0 the Timeout is not read and the
  // pause stays 3000. AllocateForBinary accepts 0 to 2, so 3 and -1 both fall back to the text
  // buffer. The reconnection time-out is compared as a signed number, so -5 keeps 60000.
  const SettingsCase cases[] = {
      {"", 30720, true, 0, false, 3000, 60000, 0},
      {"<SoftTrigger><Enabled>1</Enabled><Timeout>50</Timeout></SoftTrigger>", 30720, true, 0, true, 100, 60000, 0},
      {"<SoftTrigger><Enabled>1</Enabled><Timeout>6000</Timeout></SoftTrigger>", 30720, true, 0, true, 5000, 60000, 0},
      {"<SoftTrigger><Enabled>1</Enabled><Timeout>-1</Timeout></SoftTrigger>", 30720, true, 0, true, 5000, 60000, 0},
      {"<SoftTrigger><Enabled>1</Enabled><Timeout>250</Timeout></SoftTrigger>", 30720, true, 0, true, 250, 60000, 0},
      {"<SoftTrigger><Enabled>0</Enabled><Timeout>50</Timeout></SoftTrigger>", 30720, true, 0, false, 3000, 60000, 0},
      {"<SoftTrigger>1</SoftTrigger>", 30720, true, 0, true, 3000, 60000, 0},
      {"<BufferSize>0</BufferSize>", 30720, true, 0, false, 3000, 60000, 0},
      {"<BufferSize>4096</BufferSize>", 4096, true, 0, false, 3000, 60000, 0},
      {"<AllocateForBinary>3</AllocateForBinary>", 30720, true, 0, false, 3000, 60000, 0},
      {"<AllocateForBinary>-1</AllocateForBinary>", 30720, true, 0, false, 3000, 60000, 0},
      {"<AllocateForBinary>1</AllocateForBinary>", 30720, false, 1, false, 3000, 60000, 0},
      {"<AllocateForBinary>2</AllocateForBinary>", 30720, false, 2, false, 3000, 60000, 0},
      {"<ReconectionTimeout>0</ReconectionTimeout>", 30720, true, 0, false, 3000, 60000, 0},
      {"<ReconectionTimeout>-5</ReconectionTimeout>", 30720, true, 0, false, 3000, 60000, 0},
      {"<ReconectionTimeout>45000</ReconectionTimeout>", 30720, true, 0, false, 3000, 45000, 0},
      {"<Decoders/>", 30720, true, 0, false, 3000, 60000, 1},
      {"<ReaderParams/>", 30720, true, 0, false, 3000, 60000, 1},
      {"<ScanParams/><InterfaceParams/>", 30720, true, 0, false, 3000, 60000, 1},
  };
  // The input must exist before a device is configured: the feedback settings take their default
  // good decode from its instance.
  CScannerPlugIn plugIn;
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.children);
    CScannerDevice device;
    device.Initialize(u"SCN1:", u"Built-in Imager");
    // Settings left by an earlier element must not survive the next one.
    Apply(device,
          "<Device desc='SCN1:'><BufferSize>512</BufferSize><AllocateForBinary>2</AllocateForBinary>"
          "<SoftTrigger><Enabled>1</Enabled><Timeout>700</Timeout></SoftTrigger>"
          "<ReconectionTimeout>31000</ReconectionTimeout></Device>");
    // Neither 0 nor 1, the two values Configure can return, so a result that was not written fails
    // the comparison below.
    uint32_t result = 99;
    Apply(device, std::string("<Device desc='SCN1:'>") + c.children + "</Device>", &result);
    EXPECT_EQ(Access::BufferSize(device), c.bufferSize);
    EXPECT_EQ(Access::TextBuffer(device), c.textBuffer);
    EXPECT_EQ(Access::BinaryMode(device), c.binaryMode);
    EXPECT_EQ(Access::SoftTrigger(device), c.softTrigger);
    EXPECT_EQ(Access::SoftTriggerPause(device), c.pause);
    EXPECT_EQ(Access::ReconnectionTimeout(device), c.reconnection);
    EXPECT_EQ(result, c.result);
    // An empty ReaderParams element makes Configure return 1 but names no parameter, so the read
    // time-out and the trigger mode keep their initial values in all these cases.
    EXPECT_EQ(Access::ReadTimeout(device), 5000u);
    EXPECT_FALSE(Access::ReaderTriggerMode(device));
    EXPECT_FALSE(Access::ConfigurationChanged(device));
  }
}

// The changed flag is set by SetConfig and cleared by Configure. The Configure call between the
// two SetConfig calls is therefore needed: without it the flag would still be set from the first
// one. Taking the element away with null counts as a change.
TEST_F(CScannerSettingsTest, SameElementLeavesConfigurationUnchanged) {
  CScannerPlugIn plugIn;
  CScannerDevice device;
  device.Initialize(u"SCN1:", u"Built-in Imager");
  auto element = ParseXml("<Device desc='SCN1:'><BufferSize>100</BufferSize></Device>");
  device.SetConfig(element.get());
  EXPECT_TRUE(Access::ConfigurationChanged(device));
  device.Configure();
  device.SetConfig(element.get());
  EXPECT_FALSE(Access::ConfigurationChanged(device));
  device.SetConfig(nullptr);
  EXPECT_TRUE(Access::ConfigurationChanged(device));
}

// Writes the machine-wide default for single-scan mode. Call it before the input is created, as
// the test below does. RegCreateKeyExW opens the key when it already exists, so a second call
// simply overwrites the value.
void SetSingleScanDefault(DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, RegistryNames::kSingleScanModeKey, 0, nullptr, 0, 0, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"Default", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(CScannerSettingsTest, SingleScanModeFromElementDefaultAndKind) {
  SetSingleScanDefault(1);
  CScannerPlugIn plugIn;
  ASSERT_TRUE(plugIn.SingleScanModeDefault());
  struct Case {
    const char* children;
    bool external;
    bool mode;
    bool changed;
  };
  // With the default at 1, a built-in scanner reports a change only when the element says 0. An
  // external scanner stays out of single-scan mode even when the element asks for it, and reports
  // no change.
  const Case cases[] = {
      {"", false, true, false},
      {"<SingleScanMode>2</SingleScanMode>", false, true, false},
      {"<SingleScanMode>0</SingleScanMode>", false, false, true},
      {"<SingleScanMode>1</SingleScanMode>", false, true, false},
      {"<SingleScanMode>1</SingleScanMode>", true, false, false},
      {"", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.children) + (c.external ? " external" : " built-in"));
    CScannerDevice device;
    device.Initialize(u"SCN1:", u"Imager");
    device.SetExternal(c.external);
    auto element = ParseXml((std::string("<Device desc='SCN1:'>") + c.children + "</Device>").c_str());
    // Configure is not called here: the mode must already be right after SetConfig, which needs
    // the external flag set beforehand.
    device.SetConfig(element.get());
    EXPECT_EQ(device.IsSingleScanMode(), c.mode);
    EXPECT_EQ(Access::SingleScanModeChanged(device), c.changed);
  }
  SetSingleScanDefault(0);  // tests run together share the device
}

TEST_F(CScannerSettingsTest, GoodDecodeKeepsLedAndSoundUnlessItSaysOtherwise) {
  CScannerPlugIn plugIn;
  const std::u16string fastWave = u"\\Program Files\\Orvane\\Wav\\Decode_fast.wav";
  struct Case {
    const char* feedback;
    uint32_t goodFlags;
    uint16_t ledTime;
    bool fastWave;
    uint32_t badFlags;
  };
  // The defaults are added per part. A GoodDecode with just a Beeper gains both LED (1000) and
  // sound. An LED element with Enabled 0 has a child, so it counts as an answer and stays off,
  // while the missing WaveFile still brings the sound. In the last case both parts are given and
  // nothing is added.
  const Case cases[] = {
      // No Feedback element: the input's default good decode, no bad decode.
      {"", FeedbackLED | FeedbackWaveFile, 1000, true, 0},
      {"<Feedback><GoodDecode><Beeper><Freq>2000</Freq><Time>50</Time></Beeper></GoodDecode></Feedback>",
       FeedbackBeeper | FeedbackLED | FeedbackWaveFile, 1000, true, 0},
      {"<Feedback><GoodDecode><LED><Enabled>0</Enabled></LED></GoodDecode></Feedback>", FeedbackWaveFile, 0, true, 0},
      {"<Feedback><GoodDecode><LED><Enabled>1</Enabled><Time>300</Time></LED><WaveFile><Enabled>0</Enabled>"
       "</WaveFile></GoodDecode><BadDecode><Beeper/></BadDecode></Feedback>",
       FeedbackLED, 300, false, FeedbackBeeper},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feedback);
    CScannerDevice device;
    device.Initialize(u"SCN1:", u"Imager");
    Apply(device, std::string("<Device desc='SCN1:'>") + c.feedback + "</Device>");
    const FeedbackSettings* good = Access::GoodDecode(device);
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->Flags, c.goodFlags);
    EXPECT_EQ(good->LedTime, c.ledTime);
    // The path is compared just for cases that expect the sound; for the others the missing
    // FeedbackWaveFile flag is the check.
    if (c.fastWave) {
      EXPECT_EQ(Wave(good), fastWave);
    }
    EXPECT_EQ(Access::BadDecode(device)->Flags, c.badFlags);
  }
}

// The GoodDecode here has no LED or WaveFile, so both are first added as defaults and then, with
// the beeper, masked out because the scanner plays them. Only the flags are cleared; the vibrator
// times must come through unchanged.
TEST_F(CScannerSettingsTest, LocalFeedbackLeavesOnlyTheVibrator) {
  CScannerPlugIn plugIn;
  CScannerDevice device;
  device.Initialize(u"SCN1:", u"Imager");
  Apply(device,
        "<Device desc='SCN1:'><Feedback><UseLocalFeedback>1</UseLocalFeedback>"
        "<GoodDecode><Beeper><Freq>3000</Freq><Time>100</Time></Beeper><Vibrator><Enabled>1</Enabled><Time>300</Time>"
        "</Vibrator></GoodDecode>"
        "<BadDecode><Beeper/><LED><Enabled>1</Enabled></LED><Vibrator><Enabled>1</Enabled><Time>900</Time></Vibrator>"
        "</BadDecode></Feedback></Device>");
  EXPECT_TRUE(Access::UseLocalFeedback(device));
  EXPECT_EQ(Access::GoodDecode(device)->Flags, static_cast<uint32_t>(FeedbackVibrator));
  EXPECT_EQ(Access::GoodDecode(device)->VibratorTime, 300u);
  EXPECT_EQ(Access::BadDecode(device)->Flags, static_cast<uint32_t>(FeedbackVibrator));
  EXPECT_EQ(Access::BadDecode(device)->VibratorTime, 900u);
}

}  // namespace
