// The device's feedback hardware on a throw-away device: the LED driver and its ready
// event, PlaySoundW, the stand-in notification and audio libraries, the feedback
// record under concurrent writers, and the console's "feedback" verbs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Devices/DevicesHooks.h"
#include "Devices/Durnel32/AudioApi.h"
#include "Devices/PlatformDevices.h"
#include "Devices/Silvar32/NotifyApi.h"
#include "Kernel/PlatformKernel.h"
#include "Modules/PlatformModules.h"
#include "Registry/PlatformRegistry.h"
#include "Testing/DeviceFixture.h"
#include "Text/PlatformText.h"

namespace {

using Platform::Devices::ClearFeedbackRecord;
using Platform::Devices::FeedbackEvent;
using Platform::Devices::ReadFeedbackRecord;

// Each test counts the events it finds, so the record must start out empty. ClearFeedbackRecord
// also creates the file when it does not exist yet, and a failure here keeps the test body from
// running.
class CDevicesTest : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override { ASSERT_TRUE(ClearFeedbackRecord()); }
};

// A RIFF WAVE file of the given length: 8000 bytes per second of silence.
void WriteWave(const std::u16string& devicePath, uint32_t milliseconds) {
  // 8000 bytes per second are 8 bytes per millisecond, so 125 ms take 1000 bytes.
  const uint32_t dataBytes = 8 * milliseconds;
  std::string bytes = "RIFF";
  // RIFF numbers are little-endian, so the low byte goes first whatever the byte order of the
  // host.
  auto add32 = [&bytes](uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
  };
  auto add16 = [&bytes](uint16_t value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
  };
  // The RIFF size leaves out its own 8-byte header: 4 bytes for "WAVE", 24 for the format chunk
  // and 8 for the data header make 36. A 125 ms file states 1036 and is 1044 bytes long.
  add32(36 + dataBytes);
  bytes += "WAVEfmt ";
  add32(16);
  add16(1);     // PCM
  add16(1);     // mono
  add32(8000);  // samples per second
  add32(8000);  // bytes per second
  add16(1);
  add16(8);
  bytes += "data";
  add32(dataBytes);
  // Unsigned 8-bit samples rest at 0x80, not at 0.
  bytes.append(dataBytes, static_cast<char>(0x80));
  // The temporary stream is closed at the end of this statement, so the whole file is there before
  // the caller plays it. An existing file is truncated and rewritten, not replaced by a new one.
  std::ofstream(Platform::Testing::TestDevice().HostPath(devicePath), std::ios::binary) << bytes;
}

void SetDeviceText(const char16_t* subKey, const char16_t* name, const std::u16string& value) {
  HKEY key = nullptr;
  // A failed assertion leaves only this helper; the calling test goes on.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(u"Platform\\") + subKey).c_str(), 0,
                                           nullptr, 0, 0, nullptr, &key, nullptr));
  // The size is in bytes and includes the closing null: two characters give 6.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

TEST_F(CDevicesTest, TheLedDriverCountsItsLedsAndRecordsABlinkWithItsLength) {
  NLED_COUNT_INFO count{};
  // This call also starts the LED driver in the process, so it has to come before the event is
  // opened by name.
  ASSERT_TRUE(NLedGetDeviceInfo(NLED_COUNT_INFO_ID, &count));
  EXPECT_EQ(2u, count.cLeds);
  HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, NLED_APIS_READY_EVENT_NAME);
  ASSERT_NE(ready, nullptr) << "the LED driver's ready event";
  // A timeout of 0 only passes when the event is signalled already. It is a manual-reset event, so
  // the wait does not use the signal up.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, 0));
  CloseHandle(ready);

  // One cycle with 250000 us lit gives 250000 * 1 / 1000 = 250 ms as the recorded duration.
  NLED_SETTINGS_INFO blink{1, NLED_BLINK, 250000, 250000, 0, 1, 0};
  ASSERT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &blink));
  NLED_SETTINGS_INFO off{0, NLED_OFF, 0, 0, 0, 0, 0};
  ASSERT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &off));
  // With two LEDs the valid numbers are 0 and 1, so 2 is the first one refused.
  NLED_SETTINGS_INFO missing{2, NLED_ON, 0, 0, 0, 0, 0};
  EXPECT_FALSE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &missing));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_FALSE(NLedGetDeviceInfo(7, &count));

  const std::vector<FeedbackEvent> events = ReadFeedbackRecord();
  // The refused calls return before anything is recorded, which leaves the blink and the off.
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ("led", events[0].what);
  EXPECT_EQ("1", events[0].Field("number"));
  EXPECT_EQ("red", events[0].Field("colour"));
  EXPECT_EQ("blink", events[0].Field("state"));
  EXPECT_EQ("250", events[0].Field("duration"));
  EXPECT_EQ("off", events[1].Field("state"));
  EXPECT_EQ("green", events[1].Field("colour"));
}

TEST_F(CDevicesTest, PlaySoundRecordsAWaveFileWithItsLengthAndRefusesOthers) {
  WriteWave(u"\\Temp\\Beep Two.wav", 125);
  // This file can be read but has no RIFF header, which tells ERROR_INVALID_DATA apart from
  // ERROR_FILE_NOT_FOUND below.
  std::ofstream(Platform::Testing::TestDevice().HostPath(u"\\Temp\\text.wav")) << "not a sound";
  ASSERT_TRUE(PlaySoundW(u"\\Temp\\Beep Two.wav", nullptr, SND_FILENAME | SND_ASYNC));
  EXPECT_FALSE(PlaySoundW(u"\\Temp\\text.wav", nullptr, SND_FILENAME | SND_ASYNC));
  EXPECT_EQ(ERROR_INVALID_DATA, GetLastError());
  EXPECT_FALSE(PlaySoundW(u"\\Temp\\none.wav", nullptr, SND_FILENAME | SND_ASYNC));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  // The file is a good one, so the missing SND_FILENAME is the only reason to refuse it.
  EXPECT_FALSE(PlaySoundW(u"\\Temp\\Beep Two.wav", nullptr, SND_ASYNC));
  EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());

  const std::vector<FeedbackEvent> events = ReadFeedbackRecord();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ("sound", events[0].what);
  EXPECT_EQ("125", events[0].Field("duration"));
  EXPECT_EQ("\\Temp\\Beep Two.wav", events[0].Field("file"));  // blanks and all
}

TEST_F(CDevicesTest, PlaySoundPlaysASoundFileAsItIsNowAfterItWasRewrittenReplacedOrRemoved) {
  const std::u16string sound = u"\\Temp\\Changing.wav";
  const std::string host = Platform::Testing::TestDevice().HostPath(sound);
  // Gives the duration of the newest event, since the record keeps growing through the test. The
  // two texts tell a refused sound from one that played without an event.
  auto play = [&sound] {
    if (!PlaySoundW(sound.c_str(), nullptr, SND_FILENAME | SND_ASYNC)) return std::string("not played");
    const std::vector<FeedbackEvent> events = ReadFeedbackRecord();
    return events.empty() ? std::string("not recorded") : events.back().Field("duration");
  };
  WriteWave(sound, 100);
  EXPECT_EQ("100", play());
  // Playing the unchanged file again must give the same length; the steps after it change the file
  // in different ways, and a length remembered from an earlier play would show up there.
  EXPECT_EQ("100", play());
  WriteWave(sound, 250);  // written anew in place
  EXPECT_EQ("250", play());
  WriteWave(u"\\Temp\\Other.wav", 40);
  // The rename puts a different file under the same path, unlike the rewrite in place above.
  ASSERT_EQ(0, std::rename(Platform::Testing::TestDevice().HostPath(u"\\Temp\\Other.wav").c_str(), host.c_str()));
  EXPECT_EQ("40", play());
  ASSERT_EQ(0, std::remove(host.c_str()));
  EXPECT_EQ("not played", play());
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  WriteWave(u"\\Temp\\CHANGING.WAV", 75);  // another spelling: the device path matches it
  EXPECT_EQ("75", play());
}

TEST_F(CDevicesTest, TheNotificationLibraryListsTheConfiguredObjectsAndPlaysTheirCycles) {
  // The place in this list is the index the calls below use: 0 is Buzz, 1 is Scan LED and 2 is
  // Beeper. The first number of an entry is the object type, as the expected list shows.
  SetDeviceText(u"Devices\\Notify", u"Objects", u"2,0,Buzz;0,3,Scan LED;1,0,Beeper");
  HMODULE library = LoadLibraryW(u"Silvar32.dll");
  ASSERT_NE(library, nullptr);
  auto findFirst = reinterpret_cast<NotifyFindFirstEntry>(GetProcAddressW(library, u"NOTIFY_FindFirst"));
  auto findNext = reinterpret_cast<NotifyFindNextEntry>(GetProcAddressW(library, u"NOTIFY_FindNext"));
  auto findClose = reinterpret_cast<NotifyFindCloseEntry>(GetProcAddressW(library, u"NOTIFY_FindClose"));
  auto getCycle = reinterpret_cast<NotifyGetCycleInfoEntry>(GetProcAddressW(library, u"NOTIFY_GetCycleInfo"));
  auto setCycle = reinterpret_cast<NotifySetCycleInfoEntry>(GetProcAddressW(library, u"NOTIFY_SetCycleInfo"));
  auto setState = reinterpret_cast<NotifySetStateEntry>(GetProcAddressW(library, u"NOTIFY_SetState"));
  ASSERT_TRUE(findFirst && findNext && findClose && getCycle && setCycle && setState);

  NotifyFindRecord record{};
  record.size = sizeof record;
  HANDLE find = nullptr;
  std::vector<std::pair<DWORD, std::u16string>> found;
  // One loop serves both calls: findFirst fills the record and the handle, findNext refills the
  // same record, and any result but success ends it. The name is copied out before the next call
  // overwrites it.
  for (DWORD result = findFirst(&record, &find); result == NOTIFY_SUCCESS; result = findNext(&record, find))
    found.emplace_back(record.type, record.name);
  EXPECT_EQ(NOTIFY_SUCCESS, findClose(find));
  const std::vector<std::pair<DWORD, std::u16string>> expected{
      {NotifyObjectVibrator, u"Buzz"}, {NotifyObjectLed, u"Scan LED"}, {NotifyObjectBeeper, u"Beeper"}};
  EXPECT_EQ(expected, found);

  NotifyCycleRecord cycle{};
  cycle.words[NotifyCycleSize] = sizeof cycle;
  cycle.words[NotifyCycleVersion] = NOTIFY_CYCLE_VERSION;
  // The cycle is read first, so the words not set below go back with the values the library gave.
  ASSERT_EQ(NOTIFY_SUCCESS, getCycle(2, &cycle));
  cycle.words[NotifyCycleBeeperFrequency] = 4000;
  cycle.words[NotifyCycleBeeperVolume] = 1;
  cycle.words[NotifyCycleBeeperDuration] = 30;
  ASSERT_EQ(NOTIFY_SUCCESS, setCycle(2, &cycle));
  EXPECT_EQ(NOTIFY_SUCCESS, setState(2, NOTIFY_STATE_CYCLE));
  EXPECT_EQ(NOTIFY_SUCCESS, setState(0, NOTIFY_STATE_CYCLE));  // the vibrator's own 500 ms
  // -1 and 3 lie just outside the valid indexes 0 to 2.
  EXPECT_NE(NOTIFY_SUCCESS, setState(-1, NOTIFY_STATE_CYCLE));
  EXPECT_NE(NOTIFY_SUCCESS, setState(3, NOTIFY_STATE_CYCLE));
  // A size that does not match the record must be refused.
  cycle.words[NotifyCycleSize] = 91;
  EXPECT_NE(NOTIFY_SUCCESS, getCycle(2, &cycle));

  const std::vector<FeedbackEvent> events = ReadFeedbackRecord();
  // Only the two successful setState calls leave events, in call order; setCycle records nothing
  // by itself.
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ("beep", events[0].what);
  EXPECT_EQ("4000", events[0].Field("freq"));
  EXPECT_EQ("1", events[0].Field("volume"));
  EXPECT_EQ("30", events[0].Field("duration"));
  EXPECT_EQ("vibrate", events[1].what);
  EXPECT_EQ("500", events[1].Field("duration"));
  FreeLibrary(library);
}

TEST_F(CDevicesTest, TheAudioLibraryGivesTheVolumeLevels) {
  HMODULE library = LoadLibraryW(u"\\Windows\\Durnel32.dll");
  ASSERT_NE(library, nullptr);
  auto levels =
      reinterpret_cast<AudioGetBeeperVolumeLevelsEntry>(GetProcAddressW(library, u"AUDIO_GetBeeperVolumeLevels"));
  auto volume = reinterpret_cast<AudioGetBeeperVolumeEntry>(GetProcAddressW(library, u"AUDIO_GetBeeperVolume"));
  ASSERT_TRUE(levels && volume);
  DWORD count = 0;
  DWORD level = 0;
  EXPECT_EQ(AUDIO_SUCCESS, levels(&count));
  EXPECT_EQ(AUDIO_SUCCESS, volume(&level));
  // Nothing is configured here, so the defaults answer: 4 levels, numbered 0 to 3, with the
  // highest one current.
  EXPECT_EQ(4u, count);
  EXPECT_EQ(3u, level);
  EXPECT_NE(AUDIO_SUCCESS, levels(nullptr));
  FreeLibrary(library);
}

TEST_F(CDevicesTest, RecordLinesOfManyThreadsStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each value carries its thread and its place: 3007 is event 7 of thread 3. This holds while
    // kEach is at most 1000.
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i)
        Platform::Devices::RecordFeedback("vibrate", {{"duration", std::to_string(t * 1000 + i)}});
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::vector<FeedbackEvent> events = ReadFeedbackRecord();
  // 8 * 50 = 400 events must come back. A line torn or joined with another would change the count
  // or fail the checks below.
  ASSERT_EQ(static_cast<size_t>(kThreads * kEach), events.size());
  std::vector<int> next(kThreads, 0);
  for (const FeedbackEvent& event : events) {
    ASSERT_EQ("vibrate", event.what);
    const int value = std::stoi(event.Field("duration"));
    // next holds the place expected from each thread. Threads may interleave freely, but the lines
    // of one thread must count up from 0 without a gap.
    EXPECT_EQ(next[static_cast<size_t>(value / 1000)]++, value % 1000) << "each thread's lines in its order";
  }
}

TEST_F(CDevicesTest, TheRecordIsMadeAgainWhenItWasRemoved) {
  // This first event makes the process open the record and keep its descriptor, which the removal
  // below then leaves pointing at a file without a name.
  ASSERT_TRUE(Platform::Devices::RecordFeedback("vibrate", {{"duration", "1"}}));
  const std::string path = Platform::Devices::FeedbackRecordPath();
  ASSERT_EQ(0, std::remove(path.c_str()));
  // The appender sees a link count of 0 under the lock, closes the descriptor and creates the file
  // again. Without that check the line would go into the removed file and be lost.
  ASSERT_TRUE(Platform::Devices::RecordFeedback("vibrate", {{"duration", "2"}}));
  const std::vector<FeedbackEvent> events = ReadFeedbackRecord();
  // The first event went away with the old file.
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ("2", events[0].Field("duration"));
}

TEST_F(CDevicesTest, TheConsoleListsAndClearsTheRecord) {
  ASSERT_TRUE(Platform::Devices::RecordFeedback("beep", {{"duration", "100"}, {"freq", "3000"}, {"volume", "0"}}));
  // Runs the console as a process of its own and returns what it prints. The quotes keep a path
  // with blanks together, while the verb stays unquoted so that "feedback clear" arrives as two
  // words.
  auto run = [](const std::string& verb) {
    std::string output;
    std::FILE* pipe = popen(("'" + std::string(ORVANE_DEVICE_CONSOLE) + "' " + verb + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // pclose waits for the console to end, so a clear is complete before the record is read again.
    EXPECT_EQ(0, pclose(pipe));
    return output;
  };
  const std::string listed = run("feedback");
  // The tick count and process id differ from run to run, so only the text around them is
  // compared.
  EXPECT_NE(std::string::npos, listed.find(" beep pid=")) << listed;
  EXPECT_NE(std::string::npos, listed.find(" duration=100 freq=3000 volume=0\n")) << listed;
  run("feedback clear");
  EXPECT_TRUE(ReadFeedbackRecord().empty());
}

}  // namespace
