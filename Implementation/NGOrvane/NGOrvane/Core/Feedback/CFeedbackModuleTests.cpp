// The feedback module on a throw-away device with the stand-in feedback hardware:
// what a request plays, in which order and for how long (read from the device's
// feedback record), devices and files that are missing, and the definition of the
// feedback settings the device supports.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CFeedbackModule.h"
#include "CXmlNode.h"
#include "Devices/DevicesHooks.h"
#include "FeedbackSettingsIo.h"
#include "FileNames.h"
#include "Files/PlatformFiles.h"
#include "Modules/PlatformModules.h"
#include "Registry/PlatformRegistry.h"
#include "Testing/DeviceFixture.h"
#include "Testing/EngineTestSupport.h"
#include "Text/PlatformText.h"
#include "Time/PlatformTime.h"

namespace {

using Platform::Devices::FeedbackEvent;

constexpr const char16_t* kProgram = FileNames::kEngineProgramPath;
constexpr const char16_t* kDecodeWave = u"\\Program Files\\Orvane\\Wav\\Decode.wav";

// A RIFF WAVE file of silence, 8000 bytes per second.
void WriteWave(const std::u16string& devicePath, uint32_t milliseconds) {
  // The file is built in memory and written in one go. Sizes must agree with the data, as the
  // expected sound durations in the tests derive from them.
  std::string bytes = "RIFF";
  // Appends the low size bytes of value, lowest first, as RIFF requires. The number 8000 in four
  // bytes becomes 40 1F 00 00.
  auto add = [&bytes](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
  };
  const uint32_t data = 8 * milliseconds;
  // The RIFF size counts everything after itself: 4 bytes of "WAVE", 24 for the format chunk, 8
  // for the data chunk's header, then the data. For 2000 ms the data is 16000 bytes and the size
  // 16036.
  add(36 + data, 4);
  bytes += "WAVEfmt ";
  // The 16-byte format body: PCM, one channel, 8000 samples and 8000 bytes per second, one byte
  // per sample frame, 8 bits per sample.
  add(16, 4), add(1, 2), add(1, 2), add(8000, 4), add(8000, 4), add(1, 2), add(8, 2);
  bytes += "data";
  add(data, 4);
  // Samples of 8 bits are unsigned, so silence is the middle value 0x80, not 0.
  bytes.append(data, static_cast<char>(0x80));
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // test goes on.
  std::ofstream(Platform::Testing::TestDevice().HostPath(devicePath), std::ios::binary) << bytes;
}

// Writes a number under the device's Platform key, creating the subkey if needed. A failed ASSERT
// leaves only this helper, and the calling test runs on, marked as failed.
void SetDeviceSetting(const char16_t* subKey, const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(u"Platform\\") + subKey).c_str(), 0,
                                           nullptr, 0, 0, nullptr, &key, nullptr));
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

// The overload for text. A plain char16_t pointer lands here, since it converts to a string but
// not to a DWORD.
void SetDeviceSetting(const char16_t* subKey, const char16_t* name, const std::u16string& value) {
  ASSERT_TRUE(EngineTesting::SetRegistryText(std::u16string(u"Platform\\") + subKey, name, value));
}

using EngineTesting::Compact;

// An event as "what name=value ..." with the fields a test cares about.
std::string Describe(const FeedbackEvent& event) {
  // Fields keep the order in which they were recorded, so the expected strings must list them in
  // that order. The process id is left out because it differs from run to run.
  std::string text = event.what;
  for (const auto& field : event.fields)
    if (field.first != "pid") text += " " + field.first + "=" + field.second;
  return text;
}

// Reads the whole record, so a test that wants only its own events has to clear the record before
// the request.
std::vector<std::string> Played() {
  std::vector<std::string> played;
  for (const FeedbackEvent& event : Platform::Devices::ReadFeedbackRecord()) played.push_back(Describe(event));
  return played;
}

// Moves a device file away for the life of the object.
class CFileAway {
public:
  // Renames the file by adding ".away". EXPECT is used because the fatal ASSERT macros cannot be
  // used in a constructor.
  explicit CFileAway(std::u16string path) : m_path(std::move(path)) {
    EXPECT_TRUE(MoveFileW(m_path.c_str(), (m_path + u".away").c_str()));
  }
  ~CFileAway() {
    // A test may have put another file in the old place. It must go first, since MoveFileW does
    // not replace an existing file and the original would stay away for later tests.
    DeleteFileW(m_path.c_str());
    MoveFileW((m_path + u".away").c_str(), m_path.c_str());
  }
  CFileAway(const CFileAway&) = delete;
  CFileAway& operator=(const CFileAway&) = delete;

private:
  std::u16string m_path;
};

// A request with all four flags. LedColor stays 0, which means green, and WaveFile stays null,
// which selects the default sound. The volume of 2 can be told apart from the 0 that is played
// without the audio library.
FeedbackSettings Everything() {
  FeedbackSettings record{};
  record.Flags = FeedbackBeeper | FeedbackLED | FeedbackWaveFile | FeedbackVibrator;
  record.BeeperFreq = 3000;
  record.BeeperTime = 100;
  record.BeeperVolume = 2;
  record.LedTime = 1000;
  record.VibratorTime = 500;
  return record;
}

const std::string kBeep = "beep duration=100 freq=3000 volume=2";
// The LedTime of 1000 ms appears as 1000000 microseconds in both cycle and on, with one meta
// cycle.
const std::string kGreenLed =
    "led number=0 colour=green state=blink duration=1000 cycle=1000000 on=1000000 off=0 metaon=1 metaoff=0";
const std::string kVibrate = "vibrate duration=500";
// The duration follows from the file SetUp writes: 16000 bytes at 8 bytes per ms. The flags are
// hexadecimal, SND_FILENAME (20000) together with SND_ASYNC (1).
const std::string kDecodeSound = "sound duration=2000 flags=20001 file=\\Program Files\\Orvane\\Wav\\Decode.wav";

class CFeedbackModuleTest : public Platform::Testing::CDeviceTest {
protected:
  // Puts the device in a known state before each test: default LEDs and notification objects, an
  // OEM text that matches no entry of the model table, a two-second default sound and an empty
  // feedback record.
  void SetUp() override {
    Platform::SetProgramDevicePath(kProgram);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Platform\\Devices");
    SetDeviceSetting(u"DeviceInfo", u"OemInfo", u"VD100 Virtual Device");
    WriteWave(kDecodeWave, 2000);
    ASSERT_TRUE(Platform::Devices::ClearFeedbackRecord());
  }
  void TearDown() override { Platform::SetProgramDevicePath(u""); }
};

// Half the length of the sound is the limit for the call, so a synchronous PlaySoundW would fail
// the test. The unsigned tick difference stays right even if the counter wraps between the two
// readings.
TEST_F(CFeedbackModuleTest, ARequestPlaysBeeperLedVibratorAndSoundInOrderAndReturnsAtOnce) {
  CFeedbackModule feedback;
  ASSERT_EQ(0u, feedback.Init(0));
  const FeedbackSettings everything = Everything();
  const DWORD start = GetTickCount();
  EXPECT_EQ(0u, feedback.DoFeedback(&everything));
  EXPECT_LT(GetTickCount() - start, 1000u) << "the two-second sound plays asynchronously";
  EXPECT_EQ((std::vector<std::string>{kBeep, kGreenLed, kVibrate, kDecodeSound}), Played());
  const std::vector<FeedbackEvent> events = Platform::Devices::ReadFeedbackRecord();
  // Equal times are allowed, as neighbouring parts can start within the same tick.
  for (size_t i = 1; i < events.size(); ++i) EXPECT_LE(events[i - 1].when, events[i].when);
}

// Each case starts from Everything() and changes just the fields it names, so whatever is missing
// from the expected list is missing because of that change.
TEST_F(CFeedbackModuleTest, EachPartPlaysOnlyWithItsFlagAndValues) {
  WriteWave(u"\\Temp\\Own.wav", 250);
  // The file is really there, so only the check of the name can keep it from playing.
  std::ofstream(Platform::Testing::TestDevice().HostPath(u"\\Temp\\Own.WAV2")) << "x";
  struct Case {
    const char* name;
    // The lambdas capture nothing and so convert to plain function pointers.
    void (*change)(FeedbackSettings&);
    std::vector<std::string> played;
  };
  const Case cases[] = {
      {"only the beeper", [](FeedbackSettings& r) { r.Flags = FeedbackBeeper; }, {kBeep}},
      {"a beeper without frequency", [](FeedbackSettings& r) { r.Flags = FeedbackBeeper, r.BeeperFreq = 0; }, {}},
      {"a beeper without time", [](FeedbackSettings& r) { r.Flags = FeedbackBeeper, r.BeeperTime = 0; }, {}},
      {"the red LED for 250 ms",
       [](FeedbackSettings& r) { r.Flags = FeedbackLED, r.LedColor = 1, r.LedTime = 250; },
       {"led number=1 colour=red state=blink duration=250 cycle=250000 on=250000 off=0 metaon=1 metaoff=0"}},
      {"an LED colour of 2 lights nothing", [](FeedbackSettings& r) { r.Flags = FeedbackLED, r.LedColor = 2; }, {}},
      {"a vibration without time", [](FeedbackSettings& r) { r.Flags = FeedbackVibrator, r.VibratorTime = 0; }, {}},
      {"a wave file of the record",
       [](FeedbackSettings& r) { r.Flags = FeedbackWaveFile, r.WaveFile = const_cast<WCHAR*>(u"\\Temp\\Own.wav"); },
       {"sound duration=250 flags=20001 file=\\Temp\\Own.wav"}},
      {"a file name without \".wav\" in that case",
       [](FeedbackSettings& r) { r.Flags = FeedbackWaveFile, r.WaveFile = const_cast<WCHAR*>(u"\\Temp\\Own.WAV2"); },
       {}},
      {"the values of unflagged parts play nothing",
       [](FeedbackSettings& r) { r.Flags = FeedbackVibrator; },
       {kVibrate}},
  };
  CFeedbackModule feedback;
  feedback.Init(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the events of the previous case, which one module object shares with this one.
    ASSERT_TRUE(Platform::Devices::ClearFeedbackRecord());
    FeedbackSettings record = Everything();
    c.change(record);
    EXPECT_EQ(0u, feedback.DoFeedback(&record));
    EXPECT_EQ(c.played, Played());
  }
  // A record without flags and a null pointer both answer 1, the only two ways to get that answer.
  FeedbackSettings none{};
  EXPECT_EQ(1u, feedback.DoFeedback(&none));
  EXPECT_EQ(1u, feedback.DoFeedback(nullptr));
  const FeedbackSettings everything = Everything();
  ASSERT_TRUE(Platform::Devices::ClearFeedbackRecord());
  EXPECT_EQ(0u, feedback.Execute(0, &everything)) << "Execute is DoFeedback";
  // One event for each of the four flags.
  EXPECT_EQ(4u, Played().size());
}

// Both beeper and vibrator depend on the notification library, so losing it silences the two
// together, while the LED and the sound take other routes. Losing the audio library changes only
// the beep's volume.
TEST_F(CFeedbackModuleTest, AMissingLibraryOrWaveFileDoesNotStopTheRest) {
  struct Case {
    const char* name;
    const char16_t* away;  // the device file moved away
    bool durnelAsSilvar;   // Silvar32.dll replaced by a library without its entries
    std::vector<std::string> played;
  };
  const Case cases[] = {
      {"no notification library", u"\\Windows\\Silvar32.dll", false, {kGreenLed, kDecodeSound}},
      {"a notification library without its entries", u"\\Windows\\Silvar32.dll", true, {kGreenLed, kDecodeSound}},
      {"no audio library: the beep's volume is 0",
       u"\\Windows\\Durnel32.dll",
       false,
       {"beep duration=100 freq=3000 volume=0", kGreenLed, kVibrate, kDecodeSound}},
      {"no wave file", kDecodeWave, false, {kBeep, kGreenLed, kVibrate}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Platform::Devices::ClearFeedbackRecord());
    // Must stand before the module: the constructor loads the libraries, so the file has to be
    // gone by then. Destruction runs in reverse, so the module lets go of its libraries before the
    // files are put back.
    const CFileAway away(c.away);
    if (c.durnelAsSilvar) {
      // Comes after the move, so the copy takes the free name and the original is kept. This
      // library can be loaded, but it lacks the entries the notification binding looks for.
      ASSERT_TRUE(CopyFileW(u"\\Windows\\Durnel32.dll", u"\\Windows\\Silvar32.dll", FALSE));
    }
    CFeedbackModule feedback;
    feedback.Init(0);
    const FeedbackSettings everything = Everything();
    EXPECT_EQ(0u, feedback.DoFeedback(&everything)) << "answers 0 whatever was missing";
    EXPECT_EQ(c.played, Played());
  }
}

// The beeper and vibrator indexes found by the constructor survive Deinit; the two fall silent
// because the unloaded library no longer carries out their calls. The LED driver and PlaySoundW do
// not depend on either library.
TEST_F(CFeedbackModuleTest, AfterDeinitOnlyTheLedAndTheSoundPlay) {
  CFeedbackModule feedback;
  feedback.Init(0);
  feedback.Deinit();
  const FeedbackSettings everything = Everything();
  EXPECT_EQ(0u, feedback.DoFeedback(&everything));
  EXPECT_EQ((std::vector<std::string>{kGreenLed, kDecodeSound}), Played());
}

// The objects text lists entries parted by semicolons, each with type, LED number and name; type 0
// is an LED, 1 a beeper and 2 a vibrator. In the first case "Decode light" makes LED 7 the green
// one. In the second no LED is named, so green keeps its default number 0.
TEST_F(CFeedbackModuleTest, TheDeviceDecidesWhichLedsAndObjectsAreUsed) {
  struct Case {
    const char* name;
    const char16_t* objects;  // the notification library's objects, null: the default
    DWORD ledCount;
    std::vector<std::string> played;
  };
  const Case cases[] = {
      {"LEDs found by their names",
       u"0,5,Scan light;0,7,Decode light;1,0,Beeper;2,0,Vibrator",
       8,
       {kBeep,
        "led number=7 colour=unknown state=blink duration=1000 cycle=1000000 on=1000000 off=0 metaon=1 metaoff=0",
        kVibrate, kDecodeSound}},
      {"the first beeper and vibrator count",
       u"2,0,Second;2,0,Third;1,0,Beep",
       2,
       {kBeep, kGreenLed, kVibrate, kDecodeSound}},
      {"no beeper and no vibrator", u"0,0,Green LED", 2, {kGreenLed, kDecodeSound}},
      {"no LEDs", nullptr, 0, {kBeep, kVibrate, kDecodeSound}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the objects and the LED count of the previous case, so that a null objects entry
    // really means the default.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Platform\\Devices");
    if (c.objects != nullptr) SetDeviceSetting(u"Devices\\Notify", u"Objects", c.objects);
    SetDeviceSetting(u"Devices\\LED", u"Count", c.ledCount);
    ASSERT_TRUE(Platform::Devices::ClearFeedbackRecord());
    // A new module for each case, as the hardware is looked up only in the constructor.
    CFeedbackModule feedback;
    feedback.Init(0);
    const FeedbackSettings everything = Everything();
    EXPECT_EQ(0u, feedback.DoFeedback(&everything));
    EXPECT_EQ(c.played, Played());
  }
}

// The definition lists the sound before the vibrator, whereas a request plays them the other way
// round. Texts are compared whole, so the order of parts and attributes counts too.
TEST_F(CFeedbackModuleTest, TheDefinitionDescribesWhatTheDeviceHas) {
  const std::string beeper =
      "<Beeper><Enabled type='bool' default='0'/><Freq type='integer' min='0' max='5000' default='3000'/>"
      "<Time type='integer' min='0' max='5000' default='100'/><Volume type='integer' min='0' max='3' default='0'/>"
      "</Beeper>";
  const std::string led =
      "<LED enabled='1'><Enabled type='bool' default='0'/><Time type='integer' min='0' max='5000' default='1000'/>"
      "<LEDColor type='integer' default='0' min='0' max='1'/></LED>";
  const std::string wave =
      "<WaveFile enabled='1'><Enabled type='bool' default='0'/>"
      "<File type='file' filetype='wav' default='\\Program Files\\Orvane\\Wav\\Decode.wav'/></WaveFile>";
  const std::string vibrator =
      "<Vibrator enabled='1'><Enabled type='bool' default='0'/>"
      "<Time type='integer' default='500' min='0' max='5000'/></Vibrator>";
  {
    CFeedbackModule feedback;
    CXmlDocument definition;
    // The stale child shows that old content is removed before the parts are added.
    ASSERT_EQ(1, definition.Parse("<Feedback><Stale/></Feedback>"));
    EXPECT_EQ(0u, feedback.GetConfigDefinition(&definition));
    EXPECT_EQ("<Feedback>" + beeper + led + wave + vibrator + "</Feedback>", Compact(definition));
    EXPECT_EQ(1u, feedback.GetConfigDefinition(nullptr));
    EXPECT_EQ(nullptr, feedback.GetName());
    EXPECT_EQ(0x10006u, feedback.GetVersion());
    EXPECT_EQ(2u, feedback.GetType());
    EXPECT_EQ(0u, feedback.SetConfig(&definition));
    CXmlDocument config;
    EXPECT_EQ(0u, feedback.GetConfig(&config));
    EXPECT_EQ("<Feedback/>", Compact(config));
  }
  struct Case {
    const char* name;
    const char16_t* oemInfo;
    const char16_t* objects;
    DWORD ledCount;
    bool audio;
    std::string parts;
  };
  const std::string oneLed =
      "<LED enabled='1'><Enabled type='bool' default='0'/>"
      "<Time type='integer' min='0' max='5000' default='1000'/></LED>";
  std::string noVolume = beeper;
  // Both texts differ only in the volume's maximum. The 7 is the length of "max='3'", which occurs
  // once, as the other maxima are 5000.
  noVolume.replace(noVolume.find("max='3'"), 7, "max='-1'");
  // The OEM text is compared over the length of the table's name only, so "HB3100 Mobile" matches
  // "HB3100". That model has a beeper and can play it, but its definition leaves the part out.
  const Case cases[] = {
      {"the model without a beeper setting", u"HB3100 Mobile", nullptr, 2, true, led + wave + vibrator},
      {"the model test ignores case", u"hb3100", nullptr, 2, true, led + wave + vibrator},
      {"another model", u"HB7100", nullptr, 2, true, beeper + led + wave + vibrator},
      {"no beeper and no vibrator", nullptr, u"0,0,Green LED;0,1,Red LED", 2, true, led + wave},
      {"one LED", nullptr, nullptr, 1, true, beeper + oneLed + wave + vibrator},
      {"no LEDs", nullptr, nullptr, 0, true, beeper + wave + vibrator},
      {"no audio library", nullptr, nullptr, 2, false, noVolume + led + wave + vibrator},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Platform\\Devices");
    SetDeviceSetting(u"DeviceInfo", u"OemInfo", c.oemInfo != nullptr ? c.oemInfo : u"VD100 Virtual Device");
    if (c.objects != nullptr) SetDeviceSetting(u"Devices\\Notify", u"Objects", c.objects);
    SetDeviceSetting(u"Devices\\LED", u"Count", c.ledCount);
    // Optional because only one case moves the library away. Declared ahead of the module, so that
    // the module is destroyed first and the file returns afterwards.
    std::optional<CFileAway> away;
    if (!c.audio) away.emplace(u"\\Windows\\Durnel32.dll");
    CFeedbackModule feedback;
    CXmlDocument definition;
    ASSERT_EQ(1, definition.Parse("<Feedback/>"));
    feedback.GetConfigDefinition(&definition);
    EXPECT_EQ("<Feedback>" + c.parts + "</Feedback>", Compact(definition));
  }
}

// Four threads with 25 requests each make 100 requests, and with two events per request 200
// entries. Without the module's lock, a beep of one thread could land between the beep and the
// vibration of another.
TEST_F(CFeedbackModuleTest, RequestsFromManyThreadsPlayOneAfterTheOther) {
  CFeedbackModule feedback;
  feedback.Init(0);
  constexpr int kThreads = 4;
  constexpr int kRequests = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&feedback] {
      // Each thread has its own record; only the module is shared.
      FeedbackSettings record = Everything();
      record.Flags = FeedbackBeeper | FeedbackVibrator;
      for (int i = 0; i < kRequests; ++i) feedback.DoFeedback(&record);
    });
  }
  // All threads must end before the record is read and before the module they refer to is
  // destroyed.
  for (std::thread& thread : threads) thread.join();
  const std::vector<std::string> played = Played();
  // Fatal on purpose: the loop below reads entries in pairs, and a wrong count could take i + 1
  // past the end.
  ASSERT_EQ(static_cast<size_t>(2 * kThreads * kRequests), played.size());
  for (size_t i = 0; i < played.size(); i += 2) {
    EXPECT_EQ(kBeep, played[i]) << "a request's beep and vibration stay together";
    EXPECT_EQ(kVibrate, played[i + 1]);
  }
}

}  // namespace
