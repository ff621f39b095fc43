// The key map, and key injection into a window of another thread: the exact key and
// character messages, the device-wide key state, a receiver that is slow to read, and
// accelerators of a receiver that reads late.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "Input/CKeyMap.h"
#include "Input/InputTestSupport.h"
#include "Input/PlatformInput.h"
#include "Kernel/PlatformKernel.h"
#include "Windows/WindowsHooks.h"

namespace {

using InputTest::CKeyRecorder;
using InputTest::Describe;
using InputTest::KeyMessage;

// Checks the key path from both ends. The KeyMap tests compare the map with a table built here,
// without any window; the CInputTest tests inject keys on the test thread and compare them with
// what a CKeyRecorder on another thread received. Expected messages are counted beforehand,
// because WaitFor returns once that many have come. Key state is device-wide, so each test
// releases the keys it presses.
class CInputTest : public Platform::Testing::CDeviceTest {};

// The US table the keystroke output is built on: virtual key in the low byte, 0x100
// Shift, 0x200 Control. The device's key map must type each character with exactly it.
std::array<WORD, 128> UsKeystrokeTable() {
  std::array<WORD, 128> table{};
  // Letters use the code of their capital as the key: 'c' gives 0x41 + 2 = 0x43, and 'C' below
  // gives 0x143 with the Shift bit.
  for (unsigned c = 'a'; c <= 'z'; ++c) table[c] = static_cast<WORD>(0x41 + c - 'a');
  for (unsigned c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<WORD>(0x141 + c - 'A');
  for (unsigned c = '0'; c <= '9'; ++c) table[c] = static_cast<WORD>(c);
  // Control characters are Control with a letter: 1 gives 0x241, Control+A, and 26 gives 0x25A,
  // Control+Z.
  for (unsigned c = 1; c <= 26; ++c) table[c] = static_cast<WORD>(0x240 + c);
  const std::pair<char16_t, WORD> rows[] = {
      {0, 0x332},     {8, 0x008},    {9, 0x009},    {10, 0x20D},   {13, 0x00D},    {27, 0x01B},   {28, 0x2DC},
      {29, 0x2DD},    {30, 0x336},   {31, 0x3BD},   {127, 0x208},  {u' ', 0x020},  {u'!', 0x131}, {u'"', 0x1DE},
      {u'#', 0x133},  {u'$', 0x134}, {u'%', 0x135}, {u'&', 0x137}, {u'\'', 0x0DE}, {u'(', 0x139}, {u')', 0x130},
      {u'*', 0x138},  {u'+', 0x1BB}, {u',', 0x0BC}, {u'-', 0x0BD}, {u'.', 0x0BE},  {u'/', 0x0BF}, {u':', 0x1BA},
      {u';', 0x0BA},  {u'<', 0x1BC}, {u'=', 0x0BB}, {u'>', 0x1BE}, {u'?', 0x1BF},  {u'@', 0x132}, {u'[', 0x0DB},
      {u'\\', 0x0DC}, {u']', 0x0DD}, {u'^', 0x136}, {u'_', 0x1BD}, {u'`', 0x0C0},  {u'{', 0x1DB}, {u'|', 0x1DC},
      {u'}', 0x1DD},  {u'~', 0x1C0}};
  // The rows go in last because they replace some results of the loops: 8 changes from 0x248 to
  // 0x008, the Backspace key, and 10 from 0x24A to 0x20D, Control+Return.
  for (const auto& [character, entry] : rows) table[character] = entry;
  return table;
}

TEST(KeyMap, TypesEveryCharacterOfTheUsTableWithItsKeyAndShiftState) {
  const std::array<WORD, 128> table = UsKeystrokeTable();
  for (unsigned c = 0; c < 128; ++c) {
    const WORD entry = table[c];
    SCOPED_TRACE(c);
    if (entry == 0) {
      EXPECT_EQ(VkKeyScanW(static_cast<WCHAR>(c)), -1);
      continue;
    }
    EXPECT_EQ(static_cast<WORD>(VkKeyScanW(static_cast<WCHAR>(c))), entry);
    // The entry is now taken apart and run the other way, from key and modifiers to character:
    // 0x131 becomes key 0x31 with Shift and must give '!' again. Both directions have to agree or
    // typed text would change.
    const Platform::Input::Modifiers modifiers{(entry & 0x100) != 0, (entry & 0x200) != 0, false};
    EXPECT_EQ(Platform::Input::CKeyMap::Character(static_cast<BYTE>(entry & 0xFF), modifiers),
              std::optional<WCHAR>(static_cast<WCHAR>(c)));
  }
  // A character outside the table has no key, which the call reports as -1.
  EXPECT_EQ(VkKeyScanW(0xE9), -1);
}

TEST(KeyMap, MapsKeysToScanCodesAndCharacters) {
  struct Row {
    UINT code;
    UINT type;
    UINT expected;
  };
  // Besides ordinary keys the rows hold the cases that answer zero: an arrow key has no character,
  // VK_PACKET has no scan code, 0x141 does not fit a virtual key, and 7 is not a known mapping
  // type.
  const Row rows[] = {
      {0x41, MAPVK_VK_TO_VSC, 0x1E},   {VK_RETURN, MAPVK_VK_TO_VSC, 0x1C}, {VK_SHIFT, MAPVK_VK_TO_VSC, 0x2A},
      {VK_F2, MAPVK_VK_TO_VSC, 0x3C},  {0x1E, MAPVK_VSC_TO_VK, 0x41},      {0x2A, MAPVK_VSC_TO_VK, VK_SHIFT},
      {0x41, MAPVK_VK_TO_CHAR, u'A'},  {VK_OEM_2, MAPVK_VK_TO_CHAR, u'/'}, {VK_LEFT, MAPVK_VK_TO_CHAR, 0},
      {VK_PACKET, MAPVK_VK_TO_VSC, 0}, {0x141, MAPVK_VK_TO_VSC, 0},        {0x41, 7, 0},
  };
  for (const Row& row : rows) EXPECT_EQ(MapVirtualKeyW(row.code, row.type), row.expected) << row.code;
}

// Key events, their messages.
struct SequenceCase {
  const char* name;
  std::vector<std::pair<BYTE, bool>> events;  // key, up
  std::vector<KeyMessage> expected;
};

// The cases fix the rules of translation. A right Shift arrives as VK_SHIFT, Alt alone turns
// messages into their WM_SYS forms, and Control with Alt gives ordinary key messages without a
// character. Control+Shift+2 does give a character, whose value is 0. Keys such as Left and F2
// give none. Each case ends with its keys up, so the next starts without modifiers.
std::vector<SequenceCase> SequenceCases() {
  return {
      {"a", {{0x41, false}, {0x41, true}}, {{WM_KEYDOWN, 0x41}, {WM_CHAR, u'a'}, {WM_KEYUP, 0x41}}},
      {"Shift+a",
       {{VK_SHIFT, false}, {0x41, false}, {0x41, true}, {VK_SHIFT, true}},
       {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 0x41}, {WM_CHAR, u'A'}, {WM_KEYUP, 0x41}, {WM_KEYUP, VK_SHIFT}}},
      {"right Shift+1",
       {{VK_RSHIFT, false}, {0x31, false}, {0x31, true}, {VK_RSHIFT, true}},
       {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 0x31}, {WM_CHAR, u'!'}, {WM_KEYUP, 0x31}, {WM_KEYUP, VK_SHIFT}}},
      {"Control+c",
       {{VK_CONTROL, false}, {0x43, false}, {0x43, true}, {VK_CONTROL, true}},
       {{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 0x43}, {WM_CHAR, 3}, {WM_KEYUP, 0x43}, {WM_KEYUP, VK_CONTROL}}},
      {"Control+Return",
       {{VK_CONTROL, false}, {VK_RETURN, false}, {VK_RETURN, true}, {VK_CONTROL, true}},
       {{WM_KEYDOWN, VK_CONTROL},
        {WM_KEYDOWN, VK_RETURN},
        {WM_CHAR, 10},
        {WM_KEYUP, VK_RETURN},
        {WM_KEYUP, VK_CONTROL}}},
      {"Control+Shift+2",
       {{VK_CONTROL, false}, {VK_SHIFT, false}, {0x32, false}, {0x32, true}, {VK_SHIFT, true}, {VK_CONTROL, true}},
       {{WM_KEYDOWN, VK_CONTROL},
        {WM_KEYDOWN, VK_SHIFT},
        {WM_KEYDOWN, 0x32},
        {WM_CHAR, 0},
        {WM_KEYUP, 0x32},
        {WM_KEYUP, VK_SHIFT},
        {WM_KEYUP, VK_CONTROL}}},
      {"Alt+x",
       {{VK_MENU, false}, {0x58, false}, {0x58, true}, {VK_MENU, true}},
       {{WM_SYSKEYDOWN, VK_MENU},
        {WM_SYSKEYDOWN, 0x58},
        {WM_SYSCHAR, u'x'},
        {WM_SYSKEYUP, 0x58},
        {WM_SYSKEYUP, VK_MENU}}},
      {"Control+Alt+x",
       {{VK_CONTROL, false}, {VK_MENU, false}, {0x58, false}, {0x58, true}, {VK_MENU, true}, {VK_CONTROL, true}},
       {{WM_KEYDOWN, VK_CONTROL},
        {WM_KEYDOWN, VK_MENU},
        {WM_KEYDOWN, 0x58},
        {WM_KEYUP, 0x58},
        {WM_KEYUP, VK_MENU},
        {WM_KEYUP, VK_CONTROL}}},
      {"Tab, Return, Backspace, Escape",
       {{VK_TAB, false},
        {VK_TAB, true},
        {VK_RETURN, false},
        {VK_RETURN, true},
        {VK_BACK, false},
        {VK_BACK, true},
        {VK_ESCAPE, false},
        {VK_ESCAPE, true}},
       {{WM_KEYDOWN, VK_TAB},
        {WM_CHAR, 9},
        {WM_KEYUP, VK_TAB},
        {WM_KEYDOWN, VK_RETURN},
        {WM_CHAR, 13},
        {WM_KEYUP, VK_RETURN},
        {WM_KEYDOWN, VK_BACK},
        {WM_CHAR, 8},
        {WM_KEYUP, VK_BACK},
        {WM_KEYDOWN, VK_ESCAPE},
        {WM_CHAR, 27},
        {WM_KEYUP, VK_ESCAPE}}},
      {"Left, F2",
       {{VK_LEFT, false}, {VK_LEFT, true}, {VK_F2, false}, {VK_F2, true}},
       {{WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT}, {WM_KEYDOWN, VK_F2}, {WM_KEYUP, VK_F2}}},
  };
}

TEST_F(CInputTest, KeyEventsReachTheForegroundWindowOfAnotherThreadAsTheirMessages) {
  CKeyRecorder recorder;
  ASSERT_NE(recorder.Window(), nullptr);
  for (const SequenceCase& test : SequenceCases()) {
    SCOPED_TRACE(test.name);
    // Emptying the lists lets WaitFor count this case's messages from zero.
    recorder.Clear();
    for (const auto& [key, up] : test.events) keybd_event(key, 0, up ? KEYEVENTF_KEYUP : KEYEVENTF_SILENT, 0);
    const std::vector<KeyMessage> got = recorder.WaitFor(test.expected.size());
    EXPECT_EQ(got, test.expected) << Describe(got);
  }
}

TEST_F(CInputTest, ControlWithEveryLetterGivesItsControlCharacter) {
  CKeyRecorder recorder;
  std::vector<KeyMessage> expected;
  keybd_event(VK_CONTROL, 0, 0, 0);
  for (BYTE key = 0x41; key <= 0x5A; ++key) {
    keybd_event(key, 0, 0, 0);
    keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    // The character is the letter's place in the alphabet: 0x41 - 0x40 = 1 for A and 0x5A - 0x40 =
    // 26 for Z.
    expected.insert(expected.end(), {{WM_KEYDOWN, key}, {WM_CHAR, static_cast<WPARAM>(key - 0x40)}, {WM_KEYUP, key}});
  }
  keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
  std::vector<KeyMessage> got = recorder.WaitFor(expected.size() + 2);
  // 26 letters with three messages each make 78, and Control's down and up bring it to 80. The
  // assertion must stop a short result here, since the next line steps inward from both ends of
  // the vector.
  ASSERT_EQ(got.size(), expected.size() + 2);
  EXPECT_EQ(std::vector<KeyMessage>(got.begin() + 1, got.end() - 1), expected);
}

TEST_F(CInputTest, KeyMessagesCarryScanCodeAndTransitionBits) {
  CKeyRecorder recorder;
  const BYTE scan = static_cast<BYTE>(MapVirtualKeyW(0x41, MAPVK_VK_TO_VSC));
  keybd_event(0x41, scan, KEYEVENTF_SILENT, 0);
  keybd_event(0x41, scan, KEYEVENTF_SILENT, 0);  // held: repeated
  keybd_event(0x41, scan, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
  keybd_event(VK_RMENU, 0, 0, 0);
  keybd_event(VK_RMENU, 0, KEYEVENTF_KEYUP, 0);
  // The seven messages are down and character for each of the two presses of A, its up, then down
  // and up of the right Alt. Index 3, the repeated character, is not checked below.
  ASSERT_EQ(recorder.WaitFor(7).size(), 7u);
  const std::vector<LPARAM> lParams = recorder.LParams();
  EXPECT_EQ(lParams[0], 0x001E0001);  // first press
  EXPECT_EQ(lParams[1], 0x001E0001);  // its character
  // The scan code 0x1E sits in bits 16 to 23 and the low word is the repeat count of 1. Bit 30,
  // 0x40000000, says the key was already down.
  EXPECT_EQ(lParams[2], 0x401E0001);  // pressed again while down
  // A key up sets bit 31 as well as bit 30: 0x80000000 + 0x40000000 + 0x001E0001 = 0xC01E0001.
  EXPECT_EQ(lParams[4], static_cast<LPARAM>(0xC01E0001u));
  // 0x20000000 is the Alt bit, 0x01000000 the extended bit and 0x38 the scan code. The event
  // passed zero as its scan code, so this one has to come from the key itself.
  EXPECT_EQ(lParams[5], 0x21380001);  // right Alt: extended, Alt down
  EXPECT_EQ(lParams[6], static_cast<LPARAM>(0xE1380001u));
}

TEST_F(CInputTest, UnicodePairPostsTheCharacterBetweenKeyDownAndUp) {
  CKeyRecorder recorder;
  KEY_STATE_FLAGS down = KeyStateDownFlag;
  KEY_STATE_FLAGS up = 0x10041;
  UINT euro = 0x20AC;
  ASSERT_TRUE(PostKeybdMessage(HWND_KEYBD_TARGET, VK_PACKET, down, 1, &down, &euro));
  // The up call passes the character too, yet just WM_KEYUP is expected from it, so the euro sign
  // arrives once.
  ASSERT_TRUE(PostKeybdMessage(HWND_KEYBD_TARGET, VK_PACKET, up, 1, &up, &euro));
  // Above 0xFFFF a character needs two UTF-16 units: 0x1F600 - 0x10000 = 0xF600, whose upper ten
  // bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
  UINT beyond = 0x1F600;
  // With 0 as the virtual key no key message is expected, just the two characters, here sent to a
  // window named by its handle.
  ASSERT_TRUE(PostKeybdMessage(recorder.Window(), 0, down, 1, &down, &beyond));
  const std::vector<KeyMessage> expected = {
      {WM_KEYDOWN, VK_PACKET}, {WM_CHAR, 0x20AC}, {WM_KEYUP, VK_PACKET}, {WM_CHAR, 0xD83D}, {WM_CHAR, 0xDE00}};
  const std::vector<KeyMessage> got = recorder.WaitFor(expected.size());
  EXPECT_EQ(got, expected) << Describe(got);

  EXPECT_FALSE(PostKeybdMessage(HWND_KEYBD_TARGET, VK_PACKET, down, 1, nullptr, &euro));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(PostKeybdMessage(reinterpret_cast<HWND>(0x7FF0), VK_PACKET, down, 1, &down, &euro));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(CInputTest, KeyStateIsTrackedDeviceWide) {
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
  keybd_event(VK_LSHIFT, 0, 0, 0);
  keybd_event(VK_CONTROL, 0, 0, 0);
  // Pressing the left key must show under the generic code as well as its own, while the right key
  // stays up.
  EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
  EXPECT_NE(GetAsyncKeyState(VK_LSHIFT) & 0x8000, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_RSHIFT), 0);
  EXPECT_NE(GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_MENU), 0);
  keybd_event(VK_LSHIFT, 0, KEYEVENTF_KEYUP, 0);
  keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
  // A code beyond the 256 keys answers zero rather than the state of some other key.
  EXPECT_EQ(GetAsyncKeyState(0x1000), 0);
}

// The receiver reads nothing for a while; the sender waits for room instead of losing
// keys once the receiver's queue is full.
TEST_F(CInputTest, AReceiverThatReadsLateGetsEveryCharacterInOrder) {
  CKeyRecorder recorder(nullptr, true);
  // TypeText blocks this thread once the queue is full, so the recorder has to be resumed from
  // another one. The 300 ms stay well below the 5000 ms a sender waits for room, so the delay must
  // not fail the send.
  std::thread opener([&recorder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    recorder.Resume();
  });
  std::u16string text;
  // Lower-case letters need no Shift, so each character costs exactly three messages: down,
  // character and up.
  for (int i = 0; i < 5000; ++i) text.push_back(static_cast<char16_t>(u'a' + i % 26));
  EXPECT_TRUE(Platform::TypeText(text));  // 15000 messages: more than a queue holds
  opener.join();
  const std::vector<KeyMessage> got = recorder.WaitFor(15000);
  std::u16string typed;
  for (const KeyMessage& message : got)
    if (message.message == WM_CHAR) typed.push_back(static_cast<char16_t>(message.wParam));
  // The count also shows lost or doubled key downs and ups, which the comparison of characters
  // would not notice.
  EXPECT_EQ(got.size(), 15000u);
  EXPECT_EQ(typed, text);
}

// Accelerators look at the receiver's view of Control: the key it handles now was
// pressed with Control, even though Control is up on the device by then.
TEST_F(CInputTest, AcceleratorsMatchKeysReadAfterTheModifierWentUp) {
  ACCEL entries[] = {{FVIRTKEY | FCONTROL, 0x41, 77}, {FVIRTKEY, VK_ESCAPE, 78}};
  HACCEL table = CreateAcceleratorTableW(entries, 2);
  ASSERT_NE(table, nullptr);
  {
    // The recorder lives in an inner scope so that its thread has ended before the accelerator
    // table it uses is destroyed.
    CKeyRecorder recorder(table, true);
    // The recorder is still paused, so these events are queued, and Control is up again before the
    // first of them is read.
    Platform::TypeText(u"\x01");  // Control+A
    keybd_event(0x41, 0, 0, 0);   // A without Control
    keybd_event(0x41, 0, KEYEVENTF_KEYUP, 0);
    recorder.Resume();
    // Control+A makes five messages, with Control's down and up around the letter's three, and the
    // plain A makes three more.
    std::vector<KeyMessage> got = recorder.WaitFor(8);
    // The first A matches entry 77, so WM_COMMAND stands in for its WM_KEYDOWN; the high word 1
    // marks an accelerator as the source. Its character still follows, because the sender had
    // already posted it. The second A has no Control and must come through as an ordinary key.
    const std::vector<KeyMessage> expected = {{WM_KEYDOWN, VK_CONTROL},
                                              {WM_COMMAND, MAKEWPARAM(77, 1)},
                                              {WM_CHAR, 1},
                                              {WM_KEYUP, 0x41},
                                              {WM_KEYUP, VK_CONTROL},
                                              {WM_KEYDOWN, 0x41},
                                              {WM_CHAR, u'a'},
                                              {WM_KEYUP, 0x41}};
    EXPECT_EQ(got, expected) << Describe(got);
  }
  DestroyAcceleratorTable(table);
}

}  // namespace
