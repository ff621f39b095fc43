// The clipboard output pasting into the text application of a throw-away device: the
// text it receives for packets with escapes, macros and control characters, the keys
// and pastes in their order, what happens to the clipboard's previous content, a
// clipboard held by another program, the remote clipboard window's notification and
// an aborted delivery.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CClipboardPlugIn.h"
#include "Clipboard/PlatformClipboard.h"
#include "Controls/PlatformControls.h"
#include "Input/InputTestSupport.h"
#include "Input/PlatformInput.h"
#include "Kernel/PlatformKernel.h"
#include "PlugInTestHarness.h"
#include "Process/PlatformProcess.h"
#include "Text/PlatformText.h"
#include "Windows/PlatformWindows.h"

namespace {

using InputTest::CKeyRecorder;
using InputTest::CTextApp;
using InputTest::Describe;
using InputTest::KeyMessage;
using Platform::Testing::CDeviceProgram;
using PlugInTesting::CPlugInTestHarness;
using PlugInTesting::LogLine;

// Long enough for the text application to paste one piece before the next replaces it.
constexpr const char* kSlowPaste = "<PostPasteDelay>300</PostPasteDelay>";

// The packet borrows the characters, so the string behind text must outlive the push. DataLength
// counts UTF-16 units rather than bytes; the byte cases below reuse it unchanged, since they hold
// one byte per character.
DataPacket Utf16Packet(uint8_t path, std::u16string_view text) {
  DataPacket packet;
  packet.DataPath = path;
  packet.DataPathIndex = 1;
  packet.Source = SourceScanner;
  packet.PacketEncoding = EncodingUtf16;
  packet.DataLength = static_cast<uint32_t>(text.size());
  packet.Data = text.data();
  return packet;
}

// "[level] text" of every line at level 2 or less, in order.
std::string Complaints(const std::vector<LogLine>& lines) {
  // The lines are joined without a separator, which is why two expected complaints are written
  // back to back, as in invalid + failed.
  std::string text;
  for (const LogLine& line : lines)
    if (line.Level < 3) text += "[" + std::to_string(line.Level) + "] " + Platform::ToUtf8(line.Text);
  return text;
}

std::string Config(const std::string& settings) { return "<PlugIn id='CLIPBOARD'>" + settings + "</PlugIn>"; }

class CClipboardPasteTest : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override { ASSERT_EQ(m_harness.Init(), 0u); }

  // Declared before the harness, which is constructed with a reference to it and is destroyed
  // first.
  CClipboardPlugIn m_plugIn;
  CPlugInTestHarness m_harness{m_plugIn};
};

// The text application keeps what earlier packets put into it, so a test compares just the part
// that was added since its previous look.
class CClipboardTextAppTest : public CClipboardPasteTest {
protected:
  void SetUp() override {
    // A failed assertion here returns before the plug-in is initialised, and GoogleTest then skips
    // the test body.
    ASSERT_TRUE(m_app.Ready());
    CClipboardPasteTest::SetUp();
  }

  // What the text application received since the last call, once it holds at least
  // expected more characters and nothing more has come for a moment.
  std::u16string Received(size_t expected) {
    // The outcome of the wait is not checked: on a timeout the text is returned as far as it came,
    // and the caller's comparison fails with it.
    std::u16string text;
    Platform::Testing::WaitUntil(
        [&] { return Platform::ReadEditText(m_app.Edit(), &text) != FALSE && text.size() >= m_seen + expected; },
        20000);
    // The wait above ends as soon as enough characters are there. This pause lets surplus ones
    // arrive too, so that they fail the packet that caused them and not the next one.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Platform::ReadEditText(m_app.Edit(), &text);
    // The comparison keeps substr from throwing when the text is shorter than before. With m_seen
    // at 9 and 13 characters in the control, the last 4 are returned.
    const std::u16string received = text.size() > m_seen ? text.substr(m_seen) : u"";
    m_seen = text.size();
    return received;
  }

  CTextApp m_app;
  // Length of the control's text at the last call of Received, in UTF-16 units.
  size_t m_seen = 0;
};

TEST_F(CClipboardTextAppTest, PacketsArriveAsPastedTextAndTypedKeys) {
  const std::string slow = kSlowPaste;
  const std::string invalid = "[1] CLIPBOARD: Invalid escape sequence";
  const std::string failed = "[2] CLIPBOARD: Error found in Data processing";
  // Makes the tab part of the pasted text instead of a typed key. The text application ends up
  // with the same characters either way, so this case shows that none are lost or doubled.
  const std::string pastedTab =
      slow + "<SendCtrlAsKS><CtrlChar><EnableAll>0</EnableAll><Char id='9'>0</Char></CtrlChar></SendCtrlAsKS>";
  const struct {
    std::string settings;
    bool bytes;
    bool controlCode;
    std::u16string data;
    // Longer than the data where Enter is pressed: the edit control stores a line break as two
    // characters, so the 8 characters of the first case arrive as 9.
    std::u16string received;
    // Must match exactly. For a backslash at the end, the plug-in finds no character to take after
    // it, logs the level 1 line, still pastes the backslash as text and closes with the level 2
    // warning.
    std::string complaints;
  } cases[] = {
      {slow, false, false, u"ABC\tDEF\r", u"ABC\tDEF\r\n", ""},
      {pastedTab, false, false, u"A\tB\rC", u"A\tB\r\nC", ""},
      {slow, false, false, u"A\\tB\\x43\\u00e9", u"A\tBC\u00e9", ""},
      {slow, false, false, u"a\\v0Db", u"a\r\nb", ""},
      {slow, false, false, u"x\\sy", u"xsy", ""},
      {slow, false, false, u"\\qX", u"X", ""},
      {slow, false, false, u"\\\\b", u"b", ""},
      {slow, false, false, u"end\\", u"end\\", invalid + failed},
      {slow + "<Escape>0</Escape>", false, false, u"A\\tB", u"A\\tB", ""},
      // Escapes off: the iterator hands the data out raw, the control-code bit still
      // makes a backslash take the next character as it is.
      {slow + "<Escape>0</Escape>", false, true, u"A\\tB\\\\", u"AtB\\", ""},
      {slow, false, false, u"\\m01|\\m8x", u"UNKNOWN SYMBOLOGY|\\m8x", "[2] Invalid macro code : \\m8x"},
      {slow, true, false, u"caf\u00e9!", u"caf\u00e9!", ""},
      {slow, false, false, u"\u20ac \u4e2d", u"\u20ac \u4e2d", ""},
      {slow, false, false, u"", u"", ""},
  };
  // One registration serves all cases, because SetConfig leaves the data paths alone.
  ASSERT_EQ(m_harness.Register(0), 0u);
  for (const auto& test : cases) {
    SCOPED_TRACE(test.settings + (test.bytes ? " bytes " : " utf16 ") + (test.controlCode ? "cc " : "") +
                 Platform::ToUtf8(test.data));
    // SetConfig starts from default settings each time, so nothing configured for one case carries
    // over to the next.
    ASSERT_EQ(m_harness.Configure(Config(test.settings).c_str()), 0u);
    m_harness.Host().Clear();
    std::string bytes;
    // Keeps the low byte of each character: U+00E9 becomes the byte E9, which the plug-in has to
    // turn back into U+00E9. For the UTF-16 cases the result goes unused.
    for (char16_t c : test.data) bytes.push_back(static_cast<char>(c));
    DataPacket packet = Utf16Packet(0, test.data);
    if (test.bytes) {
      packet.PacketEncoding = EncodingBytes;
      packet.Data = bytes.data();
    }
    packet.ControlCode = test.controlCode ? ControlEscapes : 0;
    EXPECT_EQ(m_harness.Push(packet), 0u);
    // Called for the empty packet as well, where it waits for no text but would still catch
    // characters that should not be there.
    EXPECT_EQ(Platform::ToUtf8(Received(test.received.size())), Platform::ToUtf8(test.received));
    const std::vector<LogLine> logs = m_harness.Host().Logs();
    EXPECT_EQ(Complaints(logs), test.complaints);
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.front().Text, u"CLIPBOARD: Data Received");
    // The invalid macro gives a complaint without marking the delivery as erroneous, so its
    // expected text lacks the closing warning that the unfinished escape sequence gets.
    if (test.complaints.empty()) {
      EXPECT_EQ(logs.back().Text, u"CLIPBOARD: Data processing complete");
    }
  }
}

TEST_F(CClipboardTextAppTest, AClipboardHeldByAnotherProgramLosesOnlyThePiecesItBlocks) {
  ASSERT_EQ(m_harness.Register(0), 0u);
  ASSERT_EQ(m_harness.Configure(Config(kSlowPaste).c_str()), 0u);
  // The process id keeps the name apart from that of another test process running at the same
  // time.
  const std::u16string eventName = u"ClipboardHeld" + Platform::ToUtf16(std::to_string(GetCurrentProcessId()));
  // A manual-reset event: once the holder has set it, it stays set until the ResetEvent between
  // the two halves.
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  ASSERT_NE(held, nullptr);
  {
    // Held for longer than the plug-in waits: both pieces are lost, the tab is typed,
    // and the delivery does not report success.
    CDeviceProgram holder(u"\\Windows\\OVInputTest.exe", u"clip-hold " + eventName + u" 60000");
    ASSERT_TRUE(holder.Started());
    // The packet may go out only after the holder reports that it has the clipboard; otherwise the
    // first paste could win the race.
    ASSERT_EQ(WaitForSingleObject(held, 10000), WAIT_OBJECT_0);
    m_harness.Host().Clear();
    // Each of the two pastes gives up after OpenTimeoutMs, so this takes about two seconds, far
    // less than the holder's time. The tab goes through the key sender and needs no clipboard.
    EXPECT_EQ(m_harness.PushText(0, 1, u"abc\tdef"), 0u);
    EXPECT_EQ(Complaints(m_harness.Host().Logs()),
              "[1] Clipboard: Error in dispatching data.[1] Clipboard: Error in dispatching data."
              "[2] CLIPBOARD: Error found in Data processing");
    EXPECT_EQ(Received(1), u"\t");
    // The exit code 9 checked below shows that the holder was still running when it was ended
    // here.
    TerminateProcess(holder.Process(), 9);
    EXPECT_EQ(holder.Wait(), std::optional<DWORD>(9));
  }
  // Without this the second wait would return at once on the first holder's signal, perhaps before
  // the new holder has the clipboard.
  ResetEvent(held);
  {
    // Held for a moment only: the paste waits for it.
    CDeviceProgram holder(u"\\Windows\\OVInputTest.exe", u"clip-hold " + eventName + u" 300");
    ASSERT_EQ(WaitForSingleObject(held, 10000), WAIT_OBJECT_0);
    m_harness.Host().Clear();
    // The holder's 300 is well below OpenTimeoutMs, so opening the clipboard succeeds within the
    // plug-in's wait and nothing is logged.
    EXPECT_EQ(m_harness.PushText(0, 1, u"ok"), 0u);
    EXPECT_EQ(Complaints(m_harness.Host().Logs()), "");
    EXPECT_EQ(Received(2), u"ok");
    EXPECT_EQ(holder.Wait(), std::optional<DWORD>(0));
  }
  CloseHandle(held);
}

// With both delays at 0, Pause does nothing, and what keeps "CD" from replacing "AB" too early is
// WaitUntilHandled, which waits for the application to process the keys of each paste.
TEST_F(CClipboardTextAppTest, WithoutPausesEachPieceIsPastedBeforeTheNextReplacesIt) {
  ASSERT_EQ(m_harness.Register(0), 0u);
  ASSERT_EQ(m_harness.Configure(Config("<PostPasteDelay>0</PostPasteDelay>"
                                       "<SendCtrlAsKS><InterCharDelay>0</InterCharDelay></SendCtrlAsKS>")
                                    .c_str()),
            0u);
  const std::u16string pieces = u"AB\tCD\tEF\tGH\tIJ\r";
  const std::u16string expected = u"AB\tCD\tEF\tGH\tIJ\r\n";
  // Repeated because a paste that overtakes another depends on timing and need not show in a
  // single round.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(m_harness.PushText(0, 1, pieces), 0u);
    EXPECT_EQ(Platform::ToUtf8(Received(expected.size())), Platform::ToUtf8(expected));
  }
  EXPECT_EQ(Complaints(m_harness.Host().Logs()), "");
}

// The key messages of pastes and typed characters, as a window of the test's own
// reads them, and what the clipboard holds afterwards.
TEST_F(CClipboardPasteTest, KeysAndPastesComeInOrderAndReplaceThePreviousClipboard) {
  CKeyRecorder recorder;
  ASSERT_EQ(m_harness.Register(0), 0u);
  const KeyMessage controlDown{WM_KEYDOWN, VK_CONTROL}, controlUp{WM_KEYUP, VK_CONTROL};
  // The character of Control+V is the code of V less 64: 0x56 is 86, and 86 - 64 = 22.
  const std::vector<KeyMessage> paste = {controlDown, {WM_KEYDOWN, 0x56}, {WM_CHAR, 22}, {WM_KEYUP, 0x56}, controlUp};
  const std::vector<KeyMessage> tab = {{WM_KEYDOWN, VK_TAB}, {WM_CHAR, 9}, {WM_KEYUP, VK_TAB}};
  const std::vector<KeyMessage> enter = {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13}, {WM_KEYUP, VK_RETURN}};
  const auto join = [](std::initializer_list<std::vector<KeyMessage>> parts) {
    std::vector<KeyMessage> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  // The paste keys use m_builtInKeys, which SetConfig does not touch, so this setting affects
  // character 22 in the data but not the key press that pastes.
  const std::string noPasteOf22 =
      "<SendCtrlAsKS><CtrlChar><EnableAll>0</EnableAll><Char id='22'>0</Char></CtrlChar></SendCtrlAsKS>";
  const struct {
    std::string settings;
    std::u16string data;
    std::vector<KeyMessage> messages;
    // The previous content is not restored after a delivery: the last pasted piece stays, "DEF" in
    // the first case.
    std::u16string clipboard;  // afterwards; "previous" when nothing was pasted
    // A lower bound of 10 for each counted pause, so two pastes and two keys give 40. The empty
    // packet has one as well: the paste of an empty text succeeds without touching the clipboard,
    // and PostPasteDelay follows it.
    long minimumMs;            // pauses after pastes and keys
  } cases[] = {
      {"", u"ABC\tDEF\r", join({paste, tab, paste, enter}), u"DEF", 40},
      {"<PostPasteDelay>0</PostPasteDelay><SendCtrlAsKS><InterCharDelay>0</InterCharDelay></SendCtrlAsKS>", u"ABC\tDEF",
       join({paste, tab, paste}), u"DEF", 0},
      {"", u"\r\n",
       join({enter, {controlDown, {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 10}, {WM_KEYUP, VK_RETURN}, controlUp}}),
       u"previous", 20},
      {"", u"\\v41", {{WM_KEYDOWN, 0x41}, {WM_CHAR, u'a'}, {WM_KEYUP, 0x41}}, u"previous", 10},
      // Character 22 configured to be pasted: the paste itself still presses Control+V.
      {noPasteOf22, u"x\x16y", paste, u"x\x16y", 10},
      {"", u"", {}, u"previous", 10},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.settings + " " + Platform::ToUtf8(test.data));
    ASSERT_EQ(m_harness.Configure(Config(test.settings).c_str()), 0u);
    // Written anew for each case, so that a packet without pasted text can be told from one that
    // replaced the content.
    ASSERT_TRUE(Platform::WriteClipboardText(u"previous"));
    recorder.Clear();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_harness.PushText(0, 1, test.data), 0u);
    // The pauses run inside the push, on the calling thread, so they can be measured around it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(test.minimumMs));
    recorder.WaitFor(test.messages.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // nothing more may follow
    // Reads the messages again after the pause: the first wait ends at the expected count, and a
    // surplus message shows up here as a longer list.
    EXPECT_EQ(recorder.WaitFor(test.messages.size()), test.messages) << Describe(recorder.WaitFor(0));
    std::u16string clipboard;
    EXPECT_TRUE(Platform::ReadClipboardText(&clipboard));
    EXPECT_EQ(Platform::ToUtf8(clipboard), Platform::ToUtf8(test.clipboard));
  }
}

TEST_F(CClipboardPasteTest, ATextTooLargeForTheClipboardIsReportedAndNotPasted) {
  CKeyRecorder recorder;
  ASSERT_EQ(m_harness.Register(0), 0u);
  ASSERT_EQ(m_harness.Configure(Config("").c_str()), 0u);
  m_harness.Host().Clear();
  const std::u16string huge(3u * 1024u * 1024u, u'x');  // 6 MiB of UTF-16: more than the clipboard holds
  // The Enter makes the plug-in paste the collected text first, which fails and empties it. The
  // paste at the end of the packet then has an empty text and succeeds, hence a single error line.
  EXPECT_EQ(m_harness.PushText(0, 1, huge + u"\r"), 0u);
  EXPECT_EQ(Complaints(m_harness.Host().Logs()),
            "[1] Clipboard: Error in dispatching data.[2] CLIPBOARD: Error found in Data processing");
  // No Control+V for the lost piece; the Enter after it is still typed.
  const std::vector<KeyMessage> enter = {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13}, {WM_KEYUP, VK_RETURN}};
  recorder.WaitFor(enter.size());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(recorder.WaitFor(enter.size()), enter) << Describe(recorder.WaitFor(0));
}

// A window of its own class on a thread of its own that counts WM_DRAWCLIPBOARD.
class CRemoteClipboardWindow {
public:
  CRemoteClipboardWindow() {
    // The count is static because the window procedure gets no object pointer, so it has to be
    // reset for each new window.
    s_count = 0;  // one such window at a time
    m_thread = std::thread([this] { Run(); });
    // The plug-in looks the window up by its class with FindWindowW, so it must exist before a
    // test pushes a packet.
    Platform::Testing::WaitUntil([this] { return m_window.load() != nullptr; });
  }
  ~CRemoteClipboardWindow() {
    // Posted because a window can be destroyed only by the thread that created it. The default
    // handling of WM_CLOSE destroys it, WM_DESTROY posts the quit message, the loop in Run ends
    // and join returns.
    if (HWND window = m_window.load(); window != nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
    m_thread.join();
  }
  int Notifications() const { return s_count.load(); }
  static constexpr const WCHAR* Class = u"OVTestRemoteClipboard";

private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRAWCLIPBOARD) ++s_count;
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  void Run() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.lpszClassName = Class;
    RegisterClassW(&windowClass);
    // Created on the thread that runs the loop below, since a window's messages are delivered to
    // its creating thread. Storing the handle releases the waiting constructor.
    m_window = CreateWindowExW(0, Class, u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  }

  static inline std::atomic<int> s_count{0};
  std::atomic<HWND> m_window{nullptr};
  std::thread m_thread;
};

TEST_F(CClipboardPasteTest, TheRemoteClipboardWindowHearsOfEveryPaste) {
  CRemoteClipboardWindow remote;
  ASSERT_EQ(m_harness.Register(0), 0u);
  ASSERT_EQ(m_harness.Configure(Config("").c_str()), 0u);
  EXPECT_EQ(m_harness.PushText(0, 1, u"a\tb"), 0u);
  EXPECT_EQ(remote.Notifications(), 0) << "the default class names another window";
  ASSERT_EQ(m_harness.Configure(
                Config("<RemoteClipboardWindowClass>OVTestRemoteClipboard</RemoteClipboardWindowClass>").c_str()),
            0u);
  // Two pastes, "a" and "b". After the Enter the remaining text is empty, and Paste returns before
  // it looks for the remote window, so no third notification is sent.
  EXPECT_EQ(m_harness.PushText(0, 1, u"a\tb\r"), 0u);
  EXPECT_EQ(remote.Notifications(), 2);  // the notification is sent, not posted
}

TEST_F(CClipboardPasteTest, FeedbackIsPlayedWhenAPacketArrivesAndWhenItIsDelivered) {
  ASSERT_EQ(m_harness.Register(0), 0u);
  ASSERT_EQ(m_harness.Configure(Config("<Feedback><ReceiveData><Beeper><Time>40</Time></Beeper></ReceiveData>"
                                       "<SendData><Vibrator><Enabled>1</Enabled><Time>60</Time></Vibrator></SendData>"
                                       "</Feedback>")
                                    .c_str()),
            0u);
  // The first feedback is played before any character is read, the second after the last paste,
  // which gives the order checked below.
  EXPECT_EQ(m_harness.PushText(0, 1, u"ok"), 0u);
  const auto feedback = m_harness.Host().Feedback();
  ASSERT_EQ(feedback.size(), 2u);
  EXPECT_EQ(feedback[0].Flags, static_cast<uint32_t>(FeedbackBeeper));
  EXPECT_EQ(feedback[0].BeeperTime, 40u);
  EXPECT_EQ(feedback[1].Flags, static_cast<uint32_t>(FeedbackVibrator));
  EXPECT_EQ(feedback[1].VibratorTime, 60u);
  // A configuration without feedback clears it.
  ASSERT_EQ(m_harness.Configure(Config("").c_str()), 0u);
  EXPECT_EQ(m_harness.PushText(0, 1, u"ok"), 0u);
  // Still the two entries of the first packet, as the host's record is not cleared in between: the
  // second packet added none.
  EXPECT_EQ(m_harness.Host().Feedback().size(), 2u);
}

TEST_F(CClipboardPasteTest, UnregisteringThePathCutsAPauseShortAndDropsTheRest) {
  ASSERT_EQ(m_harness.Register(0), 0u);
  // Three times the limit checked below, so the test can pass only if removing the path interrupts
  // the pause.
  ASSERT_EQ(m_harness.Configure(Config("<PostPasteDelay>30000</PostPasteDelay>").c_str()), 0u);
  ASSERT_TRUE(Platform::WriteClipboardText(u"previous"));
  // On a thread of its own, because the push does not return until the delivery has ended.
  std::thread delivery([&] { m_harness.PushText(0, 1, u"first\tsecond"); });
  // Seeing "first" on the clipboard proves that the delivery is under way, so the path is removed
  // in the middle of it and not before it starts.
  ASSERT_TRUE(Platform::Testing::WaitUntil([] {
    std::u16string text;
    return Platform::ReadClipboardText(&text) && text == u"first";
  }));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(m_harness.Unregister(0), 0u);  // waits for the delivery to stop
  delivery.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10000));
  std::u16string text;
  EXPECT_TRUE(Platform::ReadClipboardText(&text));
  // The second piece never reached the clipboard. Keys are not checked here: the tab may still be
  // pressed, as Send looks at the removal again only before it reads the next character.
  EXPECT_EQ(text, u"first");
  // An aborted delivery reports neither success nor failure, but that it was cut short.
  const std::vector<LogLine> logs = m_harness.Host().Logs();
  // Send returns without its closing line once the path is removed; the second line comes from
  // ProcessData, which is told that the delivery was cut.
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].Text, u"CLIPBOARD: Data Received");
  EXPECT_EQ(logs[1].Text, u"CLIPBOARD: Data path stopped, data cut short");
}

}  // namespace
