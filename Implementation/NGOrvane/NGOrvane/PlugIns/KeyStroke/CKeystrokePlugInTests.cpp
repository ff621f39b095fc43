// The keystroke output typing into the text application of a throw-away device: the
// exact characters it receives for packets of both encodings, with and without
// escapes, held modifiers, the pause between characters, aborted deliveries, two data
// paths at once, and word suggestion switched off in the foreground window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CKeystrokePlugIn.h"
#include "Controls/PlatformControls.h"
#include "Input/InputTestSupport.h"
#include "Input/PlatformInput.h"
#include "Modules/PlatformModules.h"
#include "PlugInTestHarness.h"
#include "Shell/PlatformShell.h"
#include "Text/PlatformText.h"

namespace {

using InputTest::CKeyRecorder;
using InputTest::CTextApp;
using InputTest::Describe;
using InputTest::KeyMessage;
using PlugInTesting::CPlugInTestHarness;
using PlugInTesting::LogLine;

// Marks the end of a delivery in the edit control. No test text may contain it, because Deliver
// counts its occurrences.
constexpr char16_t kSentinel = u'~';

// The edit control is not emptied between deliveries, so m_sentinels counts the end marks sent so
// far and m_seen holds the length of the text already handed out. Text that reaches the control
// outside Deliver is returned by the next call.
class CKeystrokeTypingTest : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_app.Ready());
    ASSERT_EQ(m_harness.Init(), 0u);
  }

  // Delivers the packet and then the sentinel on path, and answers what the text
  // application received for the packet (the text between the sentinels).
  std::u16string Deliver(uint8_t path, DataPacket packet) {
    // The packet's own path is overwritten, and the sentinel goes to the same path, which must
    // therefore be registered.
    packet.DataPath = path;
    m_harness.Push(packet);
    const std::u16string sentinel(1, kSentinel);
    m_harness.PushText(path, 1, sentinel);
    ++m_sentinels;
    std::u16string text;
    Platform::Testing::WaitUntil(
        [&] {
          std::u16string now;
          // A failed read keeps the text of the last good one.
          if (Platform::ReadEditText(m_app.Edit(), &now)) text = std::move(now);
          // Counts the marks of all deliveries so far: in the third delivery the wait ends at the
          // third mark, not at the first one found.
          return static_cast<size_t>(std::count(text.begin(), text.end(), kSentinel)) >= m_sentinels;
        },
        30000);
    // The last character is the sentinel and is left off. With "AB~" and m_seen 0 this gives "AB"
    // and m_seen becomes 3; when the control then holds "AB~cd~", it takes two characters from
    // position 3, "cd". If nothing arrived in time the result is empty.
    const std::u16string received = text.size() > m_seen ? text.substr(m_seen, text.size() - m_seen - 1) : u"";
    m_seen = text.size();
    return received;
  }
  std::u16string DeliverText(uint8_t path, std::u16string_view text) { return Deliver(path, Utf16Packet(text)); }

  // The packet points into the caller's text, which has to live until the delivery is over.
  static DataPacket Utf16Packet(std::u16string_view text) {
    DataPacket packet;
    packet.DataPathIndex = 1;
    packet.Source = SourceScanner;
    packet.PacketEncoding = EncodingUtf16;
    // Counts characters, not bytes. The one-byte packets built from this one can therefore keep
    // the value.
    packet.DataLength = static_cast<uint32_t>(text.size());
    packet.Data = text.data();
    return packet;
  }

  // The warnings and errors logged since the last call.
  std::vector<LogLine> Complaints() {
    std::vector<LogLine> complaints;
    // Levels 1 and 2 are the errors and warnings; the ordinary "Data Received" and "complete"
    // messages have level 3 and are passed over.
    for (const LogLine& line : m_harness.Host().Logs())
      if (line.Level < 3) complaints.push_back(line);
    // Clearing the host's record is what limits the next call to newer lines.
    m_harness.Host().Clear();
    return complaints;
  }

  CTextApp m_app;
  CKeystrokePlugIn m_plugIn;
  CPlugInTestHarness m_harness{m_plugIn};
  size_t m_sentinels = 0;
  size_t m_seen = 0;
};

// Joins the lines without a separator, as in "[1] first[2] second". The level is written as one
// digit, which holds for 0 to 9.
std::u16string Text(const std::vector<LogLine>& lines) {
  std::u16string text;
  for (const LogLine& line : lines)
    text += u"[" + std::u16string(1, static_cast<char16_t>(u'0' + line.Level)) + u"] " + line.Text;
  return text;
}

struct TypingCase {
  const char* config;
  bool bytes;        // the packet's characters one byte each
  bool controlCode;  // ControlCode bit 0 set
  std::u16string data;
  std::u16string received;
  std::u16string complaints;  // "[level] text" of each warning and error, in order
};

TEST_F(CKeystrokeTypingTest, PacketsArriveAsTheirExactCharacters) {
  const char* on = "<PlugIn id='KEYSTROKE'/>";
  const char* off = "<PlugIn id='KEYSTROKE'><Escape>0</Escape></PlugIn>";
  const char* unicode = "<PlugIn id='KEYSTROKE'><Keystroke>0</Keystroke></PlugIn>";
  // An invalid sequence logs this error at once, and the warning below follows when the packet
  // ends, so the expected complaints are the two joined in that order.
  const std::u16string invalid = u"[1] KeyStroke, Invalid escape sequence";
  const std::u16string failed = u"[2] KeyStroke, Error found in Data processing";
  const TypingCase cases[] = {
      {on, false, false, u"A\\tB", u"A\tB", u""},
      {on, true, false, u"A\\tB", u"A\tB", u""},
      {off, false, false, u"A\\tB", u"A\\tB", u""},
      {off, true, false, u"A\\tB", u"A\\tB", u""},
      // With escapes off the control-code bit still makes the plug-in's own sequences
      // work; the iterator hands the rest out raw, so the backslash goes.
      {off, false, true, u"A\\tB\\ssx\\es", u"AtBX", u""},
      {off, true, true, u"\\scx", u"", u""},  // Control+X: the edit control ignores it
      {on, false, false, u"x\\x41y\\u0042\\x00\\u0000z", u"xAyBz", u""},
      {on, true, false, u"1\\r2\\n3", u"1\r\n2\r\n3", u""},
      {on, false, false, u"\\ssab\\esc", u"ABc", u""},
      {on, false, false, u"\\SSq\\ESr\\sAs", u"Qr", u""},  // Alt+s types nothing
      {on, false, false, u"\\x5c", u"\\", u""},
      {on, false, false, u"\\\\b", u"b", u""},
      // The iterator hands out the backslash of an unknown sequence alone; for the
      // plug-in that backslash then ends the packet.
      {on, false, false, u"\\q", u"\\", invalid + failed},
      {on, false, false, u"\\qZ", u"Z", u""},
      {on, false, false, u"\\x4Z.", u".", u""},
      {on, false, false, u"end\\", u"end\\", invalid + failed},
      {on, false, false, u"a\\sxb", u"ab", invalid + failed},
      {on, false, false, u"a\\e", u"a", invalid + failed},
      {on, false, false, u"\\v41\\v0D", u"a\r\n", u""},
      {on, false, false, u"caf\u00e9 \u20ac\u00ff", u"caf\u00e9 \u20ac\u00ff", u""},
      {on, true, false, u"\u00e9!", u"\u00e9!", u""},
      {on, false, false, u"\\m8x|\\m0", u"\\m8x|\\m0",
       u"[2] Invalid macro code : \\m8x[2] Macro is having only one character : \\m0"},
      {on, false, false, u"\\m01", u"UNKNOWN SYMBOLOGY", u""},
      {unicode, false, false, u"Ab\t\r", u"Ab\t\r\n", u""},
      {on, false, false, u"", u"", u""},
  };
  // The path stays registered for the whole table; each case changes just the configuration.
  ASSERT_EQ(m_harness.Register(0), 0u);
  for (const TypingCase& test : cases) {
    SCOPED_TRACE(std::string(test.config) + (test.bytes ? " bytes " : " utf16 ") + (test.controlCode ? "cc " : "") +
                 Platform::ToUtf8(test.data));
    m_harness.Configure(test.config);
    // Discards what the previous case and Configure may have logged, so the comparison below sees
    // this packet and its sentinel.
    Complaints();
    std::string bytes;
    // Keeps the low byte of each character: U+00E9 becomes the byte E9. A case with bytes set must
    // stay within U+00FF.
    for (char16_t c : test.data) bytes.push_back(static_cast<char>(c));
    DataPacket packet = Utf16Packet(test.data);
    if (test.bytes) {
      packet.PacketEncoding = EncodingBytes;
      // The byte string is declared in the loop body and so outlives the delivery below.
      // DataLength needs no change, as there is one byte per character.
      packet.Data = bytes.data();
    }
    // The bit enables the held-modifier sequences in the cases whose configuration turns Escape
    // off.
    packet.ControlCode = test.controlCode ? ControlEscapes : 0;
    EXPECT_EQ(Platform::ToUtf8(Deliver(0, packet)), Platform::ToUtf8(test.received));
    EXPECT_EQ(Platform::ToUtf8(Text(Complaints())), Platform::ToUtf8(test.complaints));
  }
}

TEST_F(CKeystrokeTypingTest, HeldModifiersGoUpAtThePacketsEnd) {
  ASSERT_EQ(m_harness.Register(0), 0u);
  m_harness.Configure("<PlugIn id='KEYSTROKE'/>");
  // There is no "\es" in the packet, so Shift is still held after the "b" and has to be released
  // by the end of the delivery.
  EXPECT_EQ(DeliverText(0, u"\\ssab"), u"AB");
  // The high bit of the key state means that the key is down at this moment.
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
  // Lower case shows that the Shift of the packet before does not reach into this one.
  EXPECT_EQ(DeliverText(0, u"cd"), u"cd");
  // A Shift left down by someone else goes up before the packet is typed.
  keybd_event(static_cast<BYTE>(VK_SHIFT), 0, 0, 0);
  EXPECT_EQ(DeliverText(0, u"ef"), u"ef");
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
  // Feedback and the closing message of a good delivery.
  const std::vector<LogLine> logs = m_harness.Host().Logs();
  // The log has not been cleared in this test, so its first two lines belong to the first packet,
  // the one that left Shift held. That alone does not make a packet erroneous.
  ASSERT_GE(logs.size(), 2u);
  EXPECT_EQ(logs[0].Text, u"KeyStroke, Data Received");
  EXPECT_EQ(logs[1].Text, u"KeyStroke, Data processing complete");
  EXPECT_EQ(logs[1].Level, 3u);
}

TEST_F(CKeystrokeTypingTest, FeedbackIsPlayedWhenAPacketArrivesAndWhenItIsTyped) {
  ASSERT_EQ(m_harness.Register(0), 0u);
  m_harness.Configure(
      "<PlugIn id='KEYSTROKE'><Feedback><ReceiveData><Beeper><Time>40</Time></Beeper></ReceiveData>"
      "<SendData><Vibrator><Enabled>1</Enabled><Time>60</Time></Vibrator></SendData></Feedback></PlugIn>");
  // Drops anything recorded up to here, so the indexes below start at the packet's own feedback.
  m_harness.Host().Clear();
  EXPECT_EQ(DeliverText(0, u"ok"), u"ok");
  const auto feedback = m_harness.Host().Feedback();
  // Each packet plays the receive and then the send settings: entries 0 and 1 belong to "ok",
  // entries 2 and 3 to the sentinel.
  ASSERT_EQ(feedback.size(), 4u) << "two packets: the data and the sentinel";
  EXPECT_EQ(feedback[0].Flags, static_cast<uint32_t>(FeedbackBeeper));
  EXPECT_EQ(feedback[0].BeeperTime, 40u);
  EXPECT_EQ(feedback[1].Flags, static_cast<uint32_t>(FeedbackVibrator));
  EXPECT_EQ(feedback[1].VibratorTime, 60u);
}

TEST_F(CKeystrokeTypingTest, InterCharPausesAndUnregisteringCutsTheDeliveryShort) {
  ASSERT_EQ(m_harness.Register(0), 0u);
  m_harness.Configure("<PlugIn id='KEYSTROKE'><InterChar>50</InterChar></PlugIn>");
  const std::u16string twenty = u"abcdefghijklmnopqrst";
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DeliverText(0, twenty), twenty);
  // Twenty characters with a 50 ms pause after each make 1000 ms. The sentinel's pause can only
  // lengthen the time.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));

  // At 400 ms a character the whole text would take 8 seconds, which leaves ample time to cut it.
  m_harness.Configure("<PlugIn id='KEYSTROKE'><InterChar>400</InterChar></PlugIn>");
  // Typed from a second thread, since this one has to unregister the path while the delivery runs.
  std::thread delivery([&] { m_harness.PushText(0, 1, twenty); });
  const size_t before = m_seen;
  // Two new characters in the control prove that typing has begun, so Unregister meets a running
  // delivery and not a waiting one.
  ASSERT_TRUE(Platform::Testing::WaitUntil([&] {
    std::u16string now;
    return Platform::ReadEditText(m_app.Edit(), &now) && now.size() >= before + 2;
  }));
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(m_harness.Unregister(0), 0u);  // waits for the delivery to stop
  // The full text needs 8 seconds, so returning within 4 shows that the delivery was cut and not
  // waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
  delivery.join();
  m_harness.Host().Clear();
  // The path was removed above and has to exist again for the sentinel below to be typed.
  ASSERT_EQ(m_harness.Register(0), 0u);
  m_harness.Configure("<PlugIn id='KEYSTROKE'/>");
  // The empty packet adds no text. Deliver returns everything since m_seen, which is what the cut
  // delivery left in the control.
  const std::u16string cut = DeliverText(0, u"");
  EXPECT_GE(cut.size(), 2u);
  EXPECT_LT(cut.size(), twenty.size());
  // The received part must be an unbroken beginning of the text, with no character lost or
  // repeated.
  EXPECT_EQ(cut, twenty.substr(0, cut.size()));
}

TEST_F(CKeystrokeTypingTest, UnregisteringAPathEndsItsDeliveryWaitingForItsTurn) {
  ASSERT_EQ(m_harness.Register(1), 0u);
  ASSERT_EQ(m_harness.Register(2), 0u);
  m_harness.Configure("<PlugIn id='KEYSTROKE'><InterChar>300</InterChar></PlugIn>");
  // Ten characters at 300 ms hold the turn for about 3 seconds, so the packet for path 2 has to
  // wait.
  std::thread typing([&] { m_harness.PushText(1, 1, u"abcdefghij"); });
  ASSERT_TRUE(Platform::Testing::WaitUntil([&] {
    std::u16string now;
    return Platform::ReadEditText(m_app.Edit(), &now) && !now.empty();
  }));
  std::atomic<bool> waitingDone{false};
  std::thread waiting([&] {
    m_harness.PushText(2, 1, u"ZZ");
    waitingDone = true;
  });
  // Gives the second thread time to enter its delivery before path 2 is removed.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(m_harness.Unregister(2), 0u);
  // 1500 ms is well below the 3 seconds that path 1 needs, so the wait must have ended by the
  // removal and not by path 1 finishing.
  EXPECT_TRUE(Platform::Testing::WaitUntil([&] { return waitingDone.load(); }, 1500))
      << "ended while path 1 still types";
  waiting.join();
  // Cuts path 1 as well, so the control may hold just the beginning of its text.
  EXPECT_EQ(m_harness.Unregister(1), 0u);
  typing.join();
  ASSERT_EQ(m_harness.Register(0), 0u);
  m_harness.Configure("<PlugIn id='KEYSTROKE'/>");
  // Collects what both threads typed. A 'Z' in it would mean that the removed path still got its
  // turn.
  const std::u16string received = DeliverText(0, u"");
  EXPECT_EQ(received.find(u'Z'), std::u16string::npos) << Platform::ToUtf8(received);
  // Path 1 may have been stopped at any character, so the text is compared with a beginning of the
  // same length.
  EXPECT_EQ(received, std::u16string(u"abcdefghij").substr(0, received.size()));
}

TEST_F(CKeystrokeTypingTest, TwoDataPathsDeliveringAtOnceNeverInterleave) {
  ASSERT_EQ(m_harness.Register(1), 0u);
  ASSERT_EQ(m_harness.Register(2), 0u);
  // The short pause stretches each packet over time and gives the two threads a chance to mix
  // their characters if turns were not kept.
  m_harness.Configure("<PlugIn id='KEYSTROKE'><InterChar>2</InterChar></PlugIn>");
  constexpr int kPackets = 6;
  // Both texts are 12 characters long and share no character, so the result can be checked in
  // blocks of 12 and a mixed block matches neither.
  const std::u16string first(12, u'a');
  const std::u16string second = u"BCDEFGHIJKLM";
  auto sender = [&](uint8_t path, const std::u16string& text) {
    for (int i = 0; i < kPackets; ++i) m_harness.PushText(path, 1, text);
  };
  std::thread one(sender, 1, first);
  std::thread two(sender, 2, second);
  one.join();
  two.join();
  const std::u16string received = DeliverText(1, u"");
  // Two paths with 6 packets of 12 characters each make 144.
  ASSERT_EQ(received.size(), 2 * kPackets * first.size());
  int firsts = 0;
  for (size_t at = 0; at < received.size(); at += first.size()) {
    const std::u16string packet = received.substr(at, first.size());
    EXPECT_TRUE(packet == first || packet == second) << Platform::ToUtf8(received);
    firsts += packet == first ? 1 : 0;
  }
  // With 12 matching blocks, 6 of the first text leave 6 for the second, so neither path lost or
  // repeated a packet.
  EXPECT_EQ(firsts, kPackets);
  m_harness.Unregister(1);
  m_harness.Unregister(2);
}

TEST_F(CKeystrokeTypingTest, WordSuggestionIsSwitchedOffInEachNewForegroundWindow) {
  HMODULE shell = LoadLibraryW(u"aygshell.dll");
  ASSERT_NE(shell, nullptr);
  const auto getContext = reinterpret_cast<SHGetInputContextFunction>(GetProcAddressW(shell, u"SHGetInputContext"));
  ASSERT_NE(getContext, nullptr);
  const auto suggesting = [&](HWND window) {
    // 7 differs from the 0 and 1 expected below, so a call that reports success without writing a
    // value is noticed.
    DWORD value = 7;
    DWORD size = sizeof(value);
    EXPECT_EQ(getContext(window, SHIC_FEATURE_AUTOSUGGEST, &value, &size), S_OK);
    return value;
  };
  ASSERT_EQ(m_harness.Register(0), 0u);
  m_harness.Configure("<PlugIn id='KEYSTROKE'/>");
  // The feature has to be on beforehand, or the 0 after the delivery would prove nothing.
  EXPECT_EQ(suggesting(m_app.Window()), 1u);
  EXPECT_EQ(DeliverText(0, u"x"), u"x");
  EXPECT_EQ(suggesting(m_app.Window()), 0u);
  {
    m_harness.Configure("<PlugIn id='KEYSTROKE'><IgnoreSuggestWords>0</IgnoreSuggestWords></PlugIn>");
    // Opens a second window to receive the keys, one for which the feature has not been switched
    // off yet.
    CKeyRecorder recorder;
    m_harness.PushText(0, 1, u"y");
    // A plain letter makes three messages: key down, character, key up. Having them all means that
    // the delivery reached this window before its feature is read.
    EXPECT_EQ(recorder.WaitFor(3).size(), 3u);
    EXPECT_EQ(suggesting(recorder.Window()), 1u) << "left on when the profile says so";
  }
  // getContext points into this library, so it is freed after the last query.
  FreeLibrary(shell);
}

// The key messages of single characters, as a window of the test's own reads them.
TEST_F(CKeystrokeTypingTest, CharactersBecomeTheirKeysOrTheUnicodePair) {
  CKeyRecorder recorder;
  ASSERT_EQ(m_harness.Register(0), 0u);
  const KeyMessage shiftDown{WM_KEYDOWN, VK_SHIFT}, shiftUp{WM_KEYUP, VK_SHIFT};
  const KeyMessage controlDown{WM_KEYDOWN, VK_CONTROL}, controlUp{WM_KEYUP, VK_CONTROL};
  const KeyMessage packetDown{WM_KEYDOWN, VK_PACKET}, packetUp{WM_KEYUP, VK_PACKET};
  // Characters without a key arrive as a VK_PACKET pair around their WM_CHAR. In the last case the
  // mapped key 321 is 0x141, and the messages expected for it are those of key 0x41 with Shift, so
  // '#' arrives as 'A'.
  const struct {
    const char* config;
    std::u16string data;
    std::vector<KeyMessage> messages;
  } cases[] = {
      {"<PlugIn/>", u"A", {shiftDown, {WM_KEYDOWN, 0x41}, {WM_CHAR, u'A'}, {WM_KEYUP, 0x41}, shiftUp}},
      {"<PlugIn/>", u"a", {{WM_KEYDOWN, 0x41}, {WM_CHAR, u'a'}, {WM_KEYUP, 0x41}}},
      {"<PlugIn/>", u"\n", {controlDown, {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 10}, {WM_KEYUP, VK_RETURN}, controlUp}},
      {"<PlugIn/>", u"\u00e9", {packetDown, {WM_CHAR, 0xE9}, packetUp}},
      {"<PlugIn/>", u"\u20ac", {packetDown, {WM_CHAR, 0x20AC}, packetUp}},
      {"<PlugIn><Keystroke>0</Keystroke></PlugIn>",
       u"a\t",
       {packetDown, {WM_CHAR, u'a'}, packetUp, {WM_KEYDOWN, VK_TAB}, {WM_CHAR, 9}, {WM_KEYUP, VK_TAB}}},
      {"<PlugIn><Keystroke>0</Keystroke><Ctrlstroke>0</Ctrlstroke></PlugIn>",
       u"\t",
       {packetDown, {WM_CHAR, 9}, packetUp}},
      {"<PlugIn/>", u"\\scc\\ec", {controlDown, {WM_KEYDOWN, 0x43}, {WM_CHAR, 3}, {WM_KEYUP, 0x43}, controlUp}},
      {"<PlugIn><Keymap><Mapping><Char>35</Char><Key>321</Key></Mapping></Keymap></PlugIn>",
       u"#",
       {shiftDown, {WM_KEYDOWN, 0x41}, {WM_CHAR, u'A'}, {WM_KEYUP, 0x41}, shiftUp}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.config) + " " + Platform::ToUtf8(test.data));
    m_harness.Configure(test.config);
    // Cleared after Configure and right before the push, so the recorder holds the messages of
    // this packet alone.
    recorder.Clear();
    m_harness.PushText(0, 1, test.data);
    const std::vector<KeyMessage> got = recorder.WaitFor(test.messages.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // nothing more may follow
    // Read again after the pause: a surplus message makes the list longer and the comparison fail.
    // The failure text shows what the recorder holds.
    EXPECT_EQ(recorder.WaitFor(test.messages.size()), test.messages) << Describe(recorder.WaitFor(0));
  }
}

}  // namespace
