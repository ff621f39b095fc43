// Keys typed in one process reach the text application, or a recording window, in
// another, exactly once and in order; the same for a flood of characters.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <random>

#include "Controls/PlatformControls.h"
#include "Input/InputTestSupport.h"
#include "Input/PlatformInput.h"
#include "Kernel/PlatformKernel.h"
#include "Text/PlatformText.h"
#include "Windows/WindowsHooks.h"

namespace {

using InputTest::CKeyRecorder;
using InputTest::CTextApp;
using InputTest::Describe;
using InputTest::KeyMessage;

class CInputProcessTest : public Platform::Testing::CDeviceTest {};

std::u16string PrintableAscii() {
  std::u16string text;
  for (char16_t c = 0x20; c < 0x7F; ++c) text.push_back(c);
  return text;
}

// What an edit control makes of typed text: every Return is CR LF.
std::u16string AsEdited(const std::u16string& typed) {
  std::u16string edited;
  for (char16_t c : typed) {
    if (c == u'\r')
      edited += u"\r\n";
    else
      edited.push_back(c);
  }
  return edited;
}

TEST_F(CInputProcessTest, EveryPrintableCharacterTabAndReturnArriveInTheTextApplication) {
  CTextApp app;
  ASSERT_TRUE(app.Ready());
  const std::u16string typed = PrintableAscii() + u"\tend\r" + PrintableAscii() + u"\r";
  ASSERT_TRUE(Platform::TypeText(typed));
  const std::u16string expected = AsEdited(typed);
  EXPECT_EQ(app.WaitForText(expected.size()), expected);
  // Another process sees the content as the control's title.
  WCHAR title[64] = {};
  EXPECT_EQ(GetWindowTextW(app.Edit(), title, 64), 63);
  EXPECT_EQ(std::u16string(title), expected.substr(0, 63));
}

TEST_F(CInputProcessTest, TenThousandCharactersSentAsFastAsPossibleArriveCompleteAndInOrder) {
  CTextApp app;
  ASSERT_TRUE(app.Ready());
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> printable(0x20, 0x7E);
  std::u16string typed;
  for (int i = 0; i < 10000; ++i) typed.push_back(static_cast<char16_t>(printable(random)));
  ASSERT_TRUE(Platform::TypeText(typed));
  EXPECT_EQ(app.WaitForText(typed.size()), typed);
}

TEST_F(CInputProcessTest, KeysAfterTheTargetProcessEndedGoToTheWindowNowInFront) {
  CKeyRecorder behind;
  CTextApp app;
  ASSERT_TRUE(app.Ready());
  ASSERT_TRUE(Platform::TypeText(u"ab"));
  ASSERT_EQ(app.WaitForText(2), u"ab");
  // The sender found the application's process running for its last keys; it ends now,
  // and nothing else of this thread looks at its windows before the next keys, which
  // come after the while (2 ms) in which a sender takes its last answer.
  ASSERT_EQ(0, kill(static_cast<pid_t>(app.Pid()), SIGKILL));
  ASSERT_TRUE(
      Platform::Testing::WaitUntil([&app] { return kill(static_cast<pid_t>(app.Pid()), 0) != 0 && errno == ESRCH; }));
  Sleep(20);
  ASSERT_TRUE(Platform::TypeText(u"cd"));
  std::u16string characters;
  for (const KeyMessage& message : behind.WaitFor(6))
    if (message.message == WM_CHAR) characters.push_back(static_cast<char16_t>(message.wParam));
  EXPECT_EQ(characters, u"cd");
}

// The keys of another process, as the recording window's thread reads them.
struct ChildCase {
  const char16_t* keys;
  std::vector<KeyMessage> expected;
};

TEST_F(CInputProcessTest, KeysOfAnotherProcessArriveAsTheirExactMessages) {
  CKeyRecorder recorder;
  const ChildCase cases[] = {
      {u"keys d10 d41 u41 u10",
       {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 0x41}, {WM_CHAR, u'A'}, {WM_KEYUP, 0x41}, {WM_KEYUP, VK_SHIFT}}},
      {u"keys d41 u41 d10 dBA uBA u10 dBA uBA",
       {{WM_KEYDOWN, 0x41},
        {WM_CHAR, u'a'},
        {WM_KEYUP, 0x41},
        {WM_KEYDOWN, VK_SHIFT},
        {WM_KEYDOWN, VK_OEM_1},
        {WM_CHAR, u':'},
        {WM_KEYUP, VK_OEM_1},
        {WM_KEYUP, VK_SHIFT},
        {WM_KEYDOWN, VK_OEM_1},
        {WM_CHAR, u';'},
        {WM_KEYUP, VK_OEM_1}}},
      {u"keys d11 d56 u56 u11",
       {{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 0x56}, {WM_CHAR, 22}, {WM_KEYUP, 0x56}, {WM_KEYUP, VK_CONTROL}}},
  };
  for (const ChildCase& test : cases) {
    SCOPED_TRACE(Platform::ToUtf8(test.keys));
    recorder.Clear();
    EXPECT_EQ(Platform::Testing::RunDeviceProgram(u"\\Windows\\OVInputTest.exe", test.keys), std::optional<DWORD>(0));
    const std::vector<KeyMessage> got = recorder.WaitFor(test.expected.size());
    EXPECT_EQ(got, test.expected) << Describe(got);
  }
}

TEST_F(CInputProcessTest, TextTypedByAnotherProcessArrivesAsItsCharacters) {
  CKeyRecorder recorder;
  const std::u16string typed = PrintableAscii() + u"\t\r";
  EXPECT_EQ(Platform::Testing::RunDeviceProgram(u"\\Windows\\OVInputTest.exe", u"type " + typed),
            std::optional<DWORD>(0));
  // Each character is its key's down, character and up, with Shift around it when needed.
  size_t expectedCount = 0;
  for (char16_t c : typed) expectedCount += (VkKeyScanW(c) & 0x100) != 0 ? 5u : 3u;
  const std::vector<KeyMessage> got = recorder.WaitFor(expectedCount);
  std::u16string characters;
  for (const KeyMessage& message : got)
    if (message.message == WM_CHAR) characters.push_back(static_cast<char16_t>(message.wParam));
  EXPECT_EQ(got.size(), expectedCount);
  EXPECT_EQ(characters, typed);
}

}  // namespace
