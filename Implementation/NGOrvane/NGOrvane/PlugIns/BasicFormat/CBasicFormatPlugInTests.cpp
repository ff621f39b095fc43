// The basic format step alone behind the plug-in test harness: the text it builds for
// each setting, the header of the packet it sends on, its log lines and feedback, its
// definition template, and removing a path while packets of it are being formatted.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CBasicFormatPlugIn.h"
#include "CXmlNode.h"
#include "ModuleDescriptor.h"
#include "PlugInTestHarness.h"

namespace {

using PlugInTesting::CPlugInTestHarness;
using PlugInTesting::SentPacket;

// Drives the step through a harness whose host records sent packets, log lines and feedback, and
// compares those records with expected values. The fixture pairs one plug-in with one harness, and
// most tests register a step element, push a packet and read what the host received. The
// concurrency tests build their own harness; one of them puts a gate between plug-in and host to
// stop a packet in mid-send. Registrations pile up within a test unless the path is unregistered,
// so a repeated registration works because an unplaced packet takes the newest one.
class CBasicFormatTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(m_harness.Init(), 0u); }

  // The one packet the step sends for data on path 0 registered with stepXml.
  SentPacket FormatOne(const char* stepXml, uint8_t encoding, const std::u16string& data) {
    // Clearing the host drops earlier sends, so the count of one below covers this call alone. It
    // does not remove registrations: each call adds another step to path 0, and the packet is
    // formatted by the newest.
    m_harness.Host().Clear();
    EXPECT_EQ(m_harness.Register(0, stepXml), 0u);
    std::string bytes;
    // Keeps the low byte of each unit, so byte cases must use characters up to U+00FF. For UTF-16
    // cases the result is not used.
    for (char16_t c : data) bytes.push_back(static_cast<char>(c));
    const uint32_t result =
        encoding == EncodingBytes ? m_harness.PushBytes(0, 1, bytes) : m_harness.PushText(0, 1, data);
    EXPECT_EQ(result, 0u);
    const auto sent = m_harness.Host().Sent();
    EXPECT_EQ(sent.size(), 1u);
    // EXPECT_EQ does not stop the function, so an empty list must be handled here before front()
    // is called.
    return sent.empty() ? SentPacket() : sent.front();
  }

  // Declared before the harness, which takes a reference to it. Members are destroyed in reverse
  // order, so the harness goes while the plug-in still exists.
  CBasicFormatPlugIn m_plugIn;
  CPlugInTestHarness m_harness{m_plugIn};
};

// One row of the table test: what is registered and pushed, and the exact text that must come out.
// The name is used to identify a failing row.
struct FormatCase {
  const char* name;
  const char* step;  // null: no step element
  uint8_t encoding;
  std::u16string data;
  std::u16string expected;
};

// Covers the settings through the whole route from XML to sent packet, so it checks the reading of
// the element as well as the building of the text.
TEST_F(CBasicFormatTest, BuildsPrefixDataSuffixTabAndEnter) {
  // In the first row, prefix A, abc upper-cased to ABC, suffix Z and the default-on carriage
  // return give AABCZ and CR. The case rows include letters with unusual distances, such as U+00FF
  // to U+0178, and units that must stay as they are, such as U+00DF and U+00D7.
  const FormatCase cases[] = {
      {"example", "<PlugIn><Prefix>A</Prefix><Suffix>Z</Suffix><SendData>2</SendData><SendEnter>1</SendEnter></PlugIn>",
       EncodingBytes, u"abc", u"AABCZ\r"},
      {"no step element", nullptr, EncodingUtf16, u"abc", u"abc\r"},
      {"empty element", "<PlugIn/>", EncodingUtf16, u"abc", u"abc\r"},
      {"escapes stay text for the output",
       "<PlugIn><Prefix>\\t[</Prefix><Suffix>\\x0D\\m01]</Suffix><SendEnter>0</SendEnter></PlugIn>", EncodingUtf16,
       u"a\\nb", u"\\t[a\\nb\\x0D\\m01]"},
      {"multi-byte prefix", "<PlugIn><Prefix>\xC3\xA9\xE2\x82\xAC</Prefix><SendEnter>0</SendEnter></PlugIn>",
       EncodingUtf16, u"x", u"\u00E9\u20ACx"},
      {"empty prefix and suffix are none", "<PlugIn><Prefix/><Suffix></Suffix></PlugIn>", EncodingUtf16, u"x", u"x\r"},
      {"upper case", "<PlugIn><SendData>2</SendData><SendEnter>0</SendEnter></PlugIn>", EncodingUtf16,
       u"ab1\u00E9\u00FF\u03B1\u0434\u0451\u00DF", u"AB1\u00C9\u0178\u0391\u0414\u0401\u00DF"},
      {"lower case", "<PlugIn><SendData>3</SendData><SendEnter>0</SendEnter></PlugIn>", EncodingUtf16,
       u"AB1\u00C9\u0178\u0391\u0414\u0401\u00D7", u"ab1\u00E9\u00FF\u03B1\u0434\u0451\u00D7"},
      {"lower case of 8-bit data", "<PlugIn><SendData>3</SendData><SendEnter>0</SendEnter></PlugIn>", EncodingBytes,
       u"A\u00C9", u"a\u00E9"},
      {"data left out",
       "<PlugIn><Prefix>[</Prefix><Suffix>]</Suffix><SendData>0</SendData><SendTab>1</SendTab></PlugIn>", EncodingUtf16,
       u"abc", u"[]\t\r"},
      {"SendData above 3 is 1", "<PlugIn><SendData>7</SendData></PlugIn>", EncodingUtf16, u"aB", u"aB\r"},
      {"SendData -1 is 1", "<PlugIn><SendData>-1</SendData></PlugIn>", EncodingUtf16, u"aB", u"aB\r"},
      {"empty SendData is ignored", "<PlugIn><SendData></SendData></PlugIn>", EncodingUtf16, u"aB", u"aB\r"},
      {"hex bytes of UTF-16", "<PlugIn><SendAsHex>1</SendAsHex><SendEnter>0</SendEnter></PlugIn>", EncodingUtf16,
       u"\u0100", u"00"},
      {"hex units of UTF-16", "<PlugIn><SendAsHex>2</SendAsHex><SendEnter>0</SendEnter></PlugIn>", EncodingUtf16,
       u"\u0100\uFFFE", u"0100FFFE"},
      {"hex bytes of 8-bit", "<PlugIn><SendAsHex>1</SendAsHex><SendEnter>0</SendEnter></PlugIn>", EncodingBytes,
       u"\u00AB\u0001", u"ab01"},
      {"hex units of 8-bit", "<PlugIn><SendAsHex>2</SendAsHex><SendEnter>0</SendEnter></PlugIn>", EncodingBytes,
       u"\u00AB", u"00AB"},
      {"hex after case change", "<PlugIn><SendAsHex>2</SendAsHex><SendData>2</SendData><Prefix>p</Prefix></PlugIn>",
       EncodingBytes, u"a", u"p0041\r"},
      {"other SendAsHex is plain", "<PlugIn><SendAsHex>3</SendAsHex></PlugIn>", EncodingUtf16, u"ab", u"ab\r"},
      {"tab then enter", "<PlugIn><SendTab>1</SendTab></PlugIn>", EncodingUtf16, u"ab", u"ab\t\r"},
      {"no enter", "<PlugIn><SendEnter>0</SendEnter></PlugIn>", EncodingUtf16, u"ab", u"ab"},
      {"empty label keeps prefix, suffix, tab and enter",
       "<PlugIn><Prefix>&lt;</Prefix><Suffix>&gt;</Suffix><SendTab>1</SendTab></PlugIn>", EncodingUtf16, u"",
       u"<>\t\r"},
      {"empty label, nothing else", "<PlugIn><SendEnter>0</SendEnter></PlugIn>", EncodingBytes, u"", u""},
  };
  for (const FormatCase& c : cases) {
    // Adds the row's name to any failure message, since all rows share the same assertions.
    SCOPED_TRACE(c.name);
    const SentPacket sent = FormatOne(c.step, c.encoding, c.data);
    EXPECT_EQ(sent.Text(), c.expected);
    EXPECT_EQ(sent.PacketEncoding, EncodingUtf16);
    // DataLength counts UTF-16 units, not bytes, and leaves out any terminating zero.
    EXPECT_EQ(sent.DataLength, c.expected.size());
  }
}

// Formatting replaces the data, encoding and length, while the path, step, source, device, codec
// and control code must pass through unchanged. Values that differ from one another make a swapped
// field show up.
TEST_F(CBasicFormatTest, NewPacketKeepsTheReceivedHeaderAndControlBits) {
  ASSERT_EQ(m_harness.Register(3, "<PlugIn><Prefix>\\t</Prefix></PlugIn>"), 0u);
  // Tries no control bits, the escape bit value and all four bits set, so neither losing nor
  // adding a bit goes unnoticed.
  for (uint8_t control : {uint8_t{0}, uint8_t{ControlEscapes}, uint8_t{0xF}}) {
    SCOPED_TRACE(control);
    m_harness.Host().Clear();
    const char bytes[] = {'4', '2'};
    DataPacket packet;
    packet.DataPath = 3;
    // The path is registered once, so its single record is used whatever the step index. The index
    // still has to reach the sent packet.
    packet.DataPathIndex = 2;
    packet.Source = SourceSerial;
    packet.Device = 4;
    packet.Codec = 0x35;
    packet.PacketEncoding = EncodingBytes;
    packet.ControlCode = control & 0xF;
    packet.DataLength = 2;
    packet.Data = bytes;
    EXPECT_EQ(m_harness.Push(packet), 0u);
    const auto sent = m_harness.Host().Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].DataPath, 3);
    EXPECT_EQ(sent[0].DataPathIndex, 2) << "continues from its own step";
    EXPECT_EQ(sent[0].Source, SourceSerial);
    EXPECT_EQ(sent[0].Device, 4);
    EXPECT_EQ(sent[0].Codec, 0x35);
    EXPECT_EQ(sent[0].ControlCode, control);
    EXPECT_EQ(sent[0].PacketEncoding, EncodingUtf16);
    // The C++ literal holds a backslash and a letter t, two characters. The step does not turn
    // them into a TAB.
    EXPECT_EQ(sent[0].Text(), u"\\t42\r") << "the prefix's backslash sequence is left to the output";
    // The received packet is left as it came.
    EXPECT_EQ(packet.PacketEncoding, EncodingBytes);
    EXPECT_EQ(packet.DataLength, 2u);
  }
}

// Fixes the order of the side effects: receive feedback and log line before the text is built,
// send feedback and log line after the host's SendData returns.
TEST_F(CBasicFormatTest, LogsAndPlaysFeedbackAroundTheSend) {
  m_harness.Host().SetSendResult(1);  // a later step's failure does not change the answer
  // Receive uses just the beeper and send just the vibrator, so the recorded flags tell which of
  // the two was played first.
  ASSERT_EQ(m_harness.Register(5,
                               "<PlugIn><Feedback>"
                               "<OnReceive><Beeper><Freq>2000</Freq><Time>50</Time></Beeper></OnReceive>"
                               "<OnSend><Vibrator><Enabled>1</Enabled><Time>30</Time></Vibrator></OnSend>"
                               "</Feedback></PlugIn>"),
            0u);
  EXPECT_EQ(m_harness.PushText(5, 1, u"x"), 0u);
  const auto logs = m_harness.Host().Logs();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].Level, static_cast<uint32_t>(LogMessage));
  EXPECT_EQ(logs[0].Text, u"Prefix Suffix Received Data on Path : 5.");
  EXPECT_EQ(logs[1].Level, static_cast<uint32_t>(LogMessage));
  EXPECT_EQ(logs[1].Text, u"Prefix Suffix Sent Data on Path : 5.");
  const auto feedback = m_harness.Host().Feedback();
  ASSERT_EQ(feedback.size(), 2u);
  EXPECT_EQ(feedback[0].Flags, static_cast<uint32_t>(FeedbackBeeper));
  EXPECT_EQ(feedback[0].BeeperFreq, 2000u);
  EXPECT_EQ(feedback[0].BeeperTime, 50u);
  EXPECT_EQ(feedback[1].Flags, static_cast<uint32_t>(FeedbackVibrator));
  EXPECT_EQ(feedback[1].VibratorTime, 30u);

  // Registered again without feedback: the records are cleared, not kept.
  m_harness.Host().Clear();
  // This adds a second record for path 5 instead of changing the first. The host has no step table
  // for the path, so the next packet takes the newer record, whose feedback is clear.
  ASSERT_EQ(m_harness.Register(5, "<PlugIn/>"), 0u);
  m_harness.PushText(5, 1, u"x");
  const auto cleared = m_harness.Host().Feedback();
  // A clear record is still a record, not null, so PlayFeedback is called twice and passes flags
  // of 0 each time.
  ASSERT_EQ(cleared.size(), 2u);
  EXPECT_EQ(cleared[0].Flags, 0u);
  EXPECT_EQ(cleared[1].Flags, 0u);
}

// Follows the list of records through registering, repeated registering, unregistering and Deinit,
// watching which packets still come out.
TEST_F(CBasicFormatTest, PathsAreKeptApartAndUnknownPathsDropped) {
  ASSERT_EQ(m_harness.Register(0, "<PlugIn><Prefix>A</Prefix></PlugIn>"), 0u);
  ASSERT_EQ(m_harness.Register(1, "<PlugIn><Prefix>B</Prefix></PlugIn>"), 0u);
  // Path 0 now has two records. Without a step table OwnStepsAfter cannot place the packet, and
  // Acquire falls through to the last one, with prefix C and no carriage return.
  ASSERT_EQ(m_harness.Register(0, "<PlugIn><Prefix>C</Prefix><SendEnter>0</SendEnter></PlugIn>"), 0u);
  EXPECT_EQ(m_harness.PushText(0, 1, u"x"), 0u);
  EXPECT_EQ(m_harness.PushText(1, 1, u"x"), 0u);
  EXPECT_EQ(m_harness.PushText(9, 1, u"x"), 0u) << "a path never registered is dropped silently";
  EXPECT_EQ(m_plugIn.ProcessData(nullptr), 0u);
  auto sent = m_harness.Host().Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Text(), u"Cx") << "a step the host cannot place takes the newest registration";
  EXPECT_EQ(sent[1].Text(), u"Bx\r");
  // Two formatted packets write two lines each. The packet for path 9 and the null packet return
  // before anything is logged.
  EXPECT_EQ(m_harness.Host().Logs().size(), 4u);

  // One unregistering removes every step of the path.
  m_harness.Host().Clear();
  EXPECT_EQ(m_harness.Unregister(0), 0u);
  // Unregistering a path that has no records finds nothing to wait for and also answers 0.
  EXPECT_EQ(m_harness.Unregister(0), 0u);
  EXPECT_EQ(m_harness.PushText(0, 1, u"x"), 0u);
  EXPECT_EQ(m_harness.PushText(1, 1, u"y"), 0u);
  sent = m_harness.Host().Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Text(), u"By\r");

  // Deinit forgets every path.
  m_harness.Host().Clear();
  // Deinit empties the list and drops the host pointer, so the packet below finds no record. The
  // plug-in's destructor calls Deinit again, then with an empty list.
  EXPECT_EQ(m_plugIn.Deinit(), 0u);
  EXPECT_EQ(m_harness.PushText(1, 1, u"z"), 0u);
  EXPECT_TRUE(m_harness.Host().Sent().empty());
  EXPECT_TRUE(m_harness.Host().Logs().empty());
}

// Checks how a packet's step index is turned into one of several registrations of the same path.
TEST_F(CBasicFormatTest, EachStepOfAPathFormatsWithItsOwnSettings) {
  // Path 0 is input, this step, another process step, this step again, output; path 1
  // holds this step once. The engine registers a path from its last step backwards.
  constexpr int32_t kSelf = 4;
  // The index in this array is the step number, so this plug-in sits at steps 1 and 3. The other
  // numbers only have to differ from kSelf.
  const int32_t path0[] = {1, kSelf, 7, kSelf, 2};
  for (uint32_t step = 0; step < 5; ++step) m_harness.Host().SetStepRouter(0, step, path0[step]);
  // B is registered first and so belongs to step 3; A belongs to step 1. A packet at step 1 has
  // one own step after it, which selects registration 1, A. At step 3 there is none, which selects
  // registration 0, B.
  ASSERT_EQ(m_harness.Register(0, "<PlugIn><Prefix>B</Prefix><SendEnter>0</SendEnter></PlugIn>"), 0u);
  ASSERT_EQ(m_harness.Register(0, "<PlugIn><Prefix>A</Prefix><SendEnter>0</SendEnter></PlugIn>"), 0u);
  // Path 1 has a single record, which Acquire returns without asking the step table. That is why
  // no routers are set for it.
  ASSERT_EQ(m_harness.Register(1, "<PlugIn><Prefix>C</Prefix><SendEnter>0</SendEnter></PlugIn>"), 0u);

  EXPECT_EQ(m_harness.PushText(0, 1, u"x"), 0u);
  EXPECT_EQ(m_harness.PushText(0, 3, u"Ax-"), 0u);
  EXPECT_EQ(m_harness.PushText(1, 1, u"y"), 0u);
  auto sent = m_harness.Host().Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].Text(), u"Ax");
  // The sent packet keeps the index of the step that formatted it, which is where the host
  // continues from.
  EXPECT_EQ(sent[0].DataPathIndex, 1u);
  EXPECT_EQ(sent[1].Text(), u"BAx-");
  EXPECT_EQ(sent[1].DataPathIndex, 3u);
  EXPECT_EQ(sent[2].Text(), u"Cy");

  // Unregistering the path ends both of its steps; the other path keeps its own.
  m_harness.Host().Clear();
  // One call must remove both records; if one were left, it would be the path's only record and
  // would format the packets at both steps.
  EXPECT_EQ(m_harness.Unregister(0), 0u);
  EXPECT_EQ(m_harness.PushText(0, 1, u"x"), 0u);
  EXPECT_EQ(m_harness.PushText(0, 3, u"x"), 0u);
  EXPECT_EQ(m_harness.PushText(1, 1, u"y"), 0u);
  sent = m_harness.Host().Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Text(), u"Cy");
}

// Looks for truncation in both directions: long settings read from XML, long packet data, and
// finally a result too long to be described by a packet.
TEST_F(CBasicFormatTest, LongPrefixAndLongLabelAreWhole) {
  // Far beyond any fixed buffer: a 70000-character prefix of two-byte UTF-8 characters.
  std::string prefixUtf8;
  std::u16string prefix;
  // Two-byte and one-byte characters alternate, so 70000 characters take 105000 UTF-8 bytes. The
  // byte count and the UTF-16 length therefore differ, and a mix-up of the two would change the
  // text.
  for (int i = 0; i < 70000; ++i) {
    prefixUtf8 += i % 2 == 0 ? "\xC3\xA9" : "p";
    prefix.push_back(i % 2 == 0 ? u'\u00E9' : u'p');
  }
  const std::string step = "<PlugIn><Prefix>" + prefixUtf8 + "</Prefix><Suffix>" + prefixUtf8 +
                           "</Suffix><SendAsHex>2</SendAsHex><SendEnter>0</SendEnter></PlugIn>";
  const std::u16string label(300000, u'\u0102');
  const SentPacket sent = FormatOne(step.c_str(), EncodingUtf16, label);
  const std::u16string text = sent.Text();
  // Prefix and suffix are not written as digits: 2 * 70000 + 300000 * 4 = 1340000 units.
  ASSERT_EQ(text.size(), prefix.size() * 2 + label.size() * 4);
  EXPECT_EQ(sent.DataLength, text.size());
  EXPECT_EQ(text.substr(0, prefix.size()), prefix);
  // Eight digits are the first two label characters, which shows that the data starts right after
  // the prefix.
  EXPECT_EQ(text.substr(prefix.size(), 8), u"01020102");
  // Comparing the tail shows that the suffix is whole and that nothing follows it, as SendEnter is
  // 0.
  EXPECT_EQ(text.substr(text.size() - prefix.size()), prefix);

  // A long 8-bit label without hex, upper-cased.
  const std::u16string bytes(200000, u'z');
  const SentPacket upper = FormatOne("<PlugIn><SendData>2</SendData></PlugIn>", EncodingBytes, bytes);
  // The carriage return comes from the default, because this element does not mention SendEnter.
  EXPECT_EQ(upper.Text(), std::u16string(200000, u'Z') + u"\r");

  // A length whose hexadecimal text would not fit a packet's 32-bit DataLength: the
  // packet goes no further, and its data is never read.
  m_harness.Host().Clear();
  ASSERT_EQ(m_harness.Register(0, "<PlugIn><SendAsHex>2</SendAsHex></PlugIn>"), 0u);
  const char16_t unit = u'x';
  DataPacket huge;
  huge.DataPath = 0;
  huge.DataPathIndex = 1;
  // At four digits a unit this needs 0x100000000 units before the carriage return is added. Only
  // one unit really exists behind Data, so the length check has to refuse the packet before the
  // loop reads on.
  huge.DataLength = 0x40000000u;
  huge.Data = &unit;
  // ProcessData answers 0 even when the text is refused; the missing packet is the only sign.
  EXPECT_EQ(m_harness.Push(huge), 0u);
  EXPECT_TRUE(m_harness.Host().Sent().empty());
}

// Compares the template as exact text, so the order of the children and of their attributes is
// part of what is checked.
TEST_F(CBasicFormatTest, DefinitionTemplateReplacesTheChildren) {
  EXPECT_EQ(m_plugIn.GetConfigDefinition(nullptr), 1u);
  CXmlDocument definition;
  // The Old child has to disappear, while the id and desc attributes of the element itself have to
  // survive.
  ASSERT_EQ(definition.Parse("<PlugIn id='PRFIXSUFIX' desc='Basic format'><Old/></PlugIn>"), 1);
  ASSERT_EQ(m_plugIn.GetConfigDefinition(&definition), 0u);
  std::string text(definition.GetStringLength(1), '\0');
  ASSERT_EQ(definition.ToString(text.data(), static_cast<int32_t>(text.size())), 1);
  // The reported length includes one character beyond the markup, which is dropped before the
  // comparison.
  text.resize(text.size() - 1);
  EXPECT_EQ(text,
            "<PlugIn id='PRFIXSUFIX' desc='Basic format'>"
            "<Prefix type='string' default=''/>"
            "<Suffix type='string' default=''/>"
            "<SendData type='integer' min='0' max='3' default='1'/>"
            "<SendAsHex type='integer' min='0' max='2' default='0'/>"
            "<SendTab type='bool' default='0'/>"
            "<SendEnter type='bool' default='1'/>"
            "</PlugIn>");

  EXPECT_EQ(std::u16string(m_plugIn.GetName()), u"PrefixSufix Process Plug-In");
  EXPECT_EQ(m_plugIn.GetVersion(), 0x10006u);
  EXPECT_EQ(m_plugIn.GetType(), 12u);
  EXPECT_EQ(m_harness.Configure("<PlugIn id='PRFIXSUFIX'/>"), 0u);
  // The plug-in has no settings of its own and does not look at the element, so null is accepted
  // as well.
  EXPECT_EQ(m_harness.Configure(nullptr), 0u);
  EXPECT_EQ(m_plugIn.GetConfig(&definition), 0u);
  // The plug-in does not override this one, so the answer comes from the interface.
  EXPECT_EQ(m_plugIn.Spare(), 0u);
}

// Hosts the step in the harness behind a host of its own that can hold the sends of one
// path until released, so a test can unregister while a packet is being formatted.
class CGatedHost final : public IPlugInHost {
public:
  // Must be called before anything is forwarded, since the forwarding methods use m_next without a
  // null check. The host is not owned.
  void Attach(IPlugInHost* next) { m_next = next; }
  // Call this before the packet is pushed. It also forgets an earlier arrival, so WaitArrived
  // waits for a new one.
  void Hold(uint8_t path) {
    std::lock_guard hold(m_lock);
    m_held = path;
    m_arrived = false;
  }
  void Open() {
    std::lock_guard hold(m_lock);
    // The field is an int so that -1 can mean no path, outside the range of 8-bit path numbers.
    m_held = -1;
    // Held senders and WaitArrived share one condition variable, so all waiters are woken and each
    // checks its own condition.
    m_changed.notify_all();
  }
  // The flag is tested before sleeping, so a packet that arrived before this call is not missed.
  void WaitArrived() {
    std::unique_lock hold(m_lock);
    m_changed.wait(hold, [&] { return m_arrived; });
  }

  // Runs on the delivering thread inside FormatAndSend, so a packet held here keeps its record's
  // lock and use count. That is the state the unregistering test needs.
  uint32_t SendData(DataPacket* packet) override {
    {
      std::unique_lock hold(m_lock);
      if (packet->DataPath == m_held) {
        m_arrived = true;
        m_changed.notify_all();
        // Waiting gives up m_lock, which lets Open get in and lets packets of other paths pass
        // through.
        m_changed.wait(hold, [&] { return m_held != packet->DataPath; });
      }
    }
    // Forwarded after m_lock is released, so the next host is never called with the gate's lock
    // held.
    return m_next->SendData(packet);
  }
  uint32_t PlayFeedback(const FeedbackSettings* settings) override { return m_next->PlayFeedback(settings); }
  uint32_t Log(uint32_t level, const WCHAR* text) override { return m_next->Log(level, text); }
  uint32_t Notify(uint32_t event, uint32_t size, const void* data) override {
    return m_next->Notify(event, size, data);
  }
  int32_t GetStepRouter(uint32_t path, uint32_t step) override { return m_next->GetStepRouter(path, step); }

private:
  IPlugInHost* m_next = nullptr;
  std::mutex m_lock;
  std::condition_variable m_changed;
  int m_held = -1;
  bool m_arrived = false;
};

// Passes every listed call on to the real plug-in and changes only Init, where the gate takes the
// place of the harness's host.
class CGatedPlugIn final : public IPlugIn {
public:
  CGatedPlugIn(IPlugIn& plugIn, CGatedHost& gate) : m_plugIn(plugIn), m_gate(gate) {}
  uint32_t Init(IPlugInHost* host) override {
    // The gate needs its target first, because the plug-in may use its host from the moment Init
    // hands it over.
    m_gate.Attach(host);
    return m_plugIn.Init(&m_gate);
  }
  uint32_t Deinit() override { return m_plugIn.Deinit(); }
  const WCHAR* GetName() override { return m_plugIn.GetName(); }
  uint32_t GetVersion() override { return m_plugIn.GetVersion(); }
  uint32_t GetType() override { return m_plugIn.GetType(); }
  uint32_t GetConfigDefinition(CXmlNode* element) override { return m_plugIn.GetConfigDefinition(element); }
  uint32_t SetConfig(CXmlNode* element) override { return m_plugIn.SetConfig(element); }
  uint32_t GetConfig(CXmlNode* element) override { return m_plugIn.GetConfig(element); }
  uint32_t RegisterDataPath(uint8_t path, CXmlNode* step) override { return m_plugIn.RegisterDataPath(path, step); }
  uint32_t UnregisterDataPath(uint8_t path) override { return m_plugIn.UnregisterDataPath(path); }
  uint32_t ProcessData(DataPacket* packet) override { return m_plugIn.ProcessData(packet); }

private:
  // Neither object is owned; both must outlive this wrapper, so the test declares them before it.
  IPlugIn& m_plugIn;
  CGatedHost& m_gate;
};

size_t SentOnPath(const PlugInTesting::CRecordingHost& host, uint8_t path) {
  size_t count = 0;
  for (const SentPacket& packet : host.Sent()) count += packet.DataPath == path ? 1 : 0;
  return count;
}

// Checks that UnregisterDataPath waits for a packet in flight, which is what allows the record to
// be freed afterwards.
TEST(CBasicFormatConcurrency, UnregisterWaitsForThePacketBeingFormatted) {
  CBasicFormatPlugIn plugIn;
  CGatedHost gate;
  CGatedPlugIn gated(plugIn, gate);
  CPlugInTestHarness harness(gated);
  ASSERT_EQ(harness.Init(), 0u);
  ASSERT_EQ(harness.Register(0, "<PlugIn><Prefix>slow:</Prefix></PlugIn>"), 0u);
  ASSERT_EQ(harness.Register(1, "<PlugIn><Prefix>fast:</Prefix></PlugIn>"), 0u);

  // Set before the thread starts; otherwise the packet could pass the gate unheld.
  gate.Hold(0);
  std::thread delivering([&] { harness.PushText(0, 1, u"a"); });
  // Makes sure the packet already has its record. If unregistering came first, the packet would
  // find no record and be dropped, and this line would wait for good.
  gate.WaitArrived();
  std::atomic<bool> returned{false};
  // Needs no atomic: it is written by the unregistering thread and read only after that thread has
  // been joined.
  size_t sentWhenReturned = 0;
  std::thread unregistering([&] {
    harness.Unregister(0);
    // Counted before the flag is set, at the moment Unregister returns, so it shows whether the
    // held packet had already gone out.
    sentWhenReturned = SentOnPath(harness.Host(), 0);
    returned.store(true);
  });
  // Allows time for a return that comes too early. A slowly starting thread can only hide such an
  // error, not cause a false failure.
  Sleep(200);
  EXPECT_FALSE(returned.load()) << "unregistering returned while a packet of the path was being formatted";
  // Other paths keep formatting while the unregistering waits.
  EXPECT_EQ(harness.PushText(1, 1, u"b"), 0u);
  // Path 1 has its own record and lock, and the wait for path 0 happens outside the list lock, so
  // this packet goes through at once.
  EXPECT_EQ(SentOnPath(harness.Host(), 1), 1u);

  // The held packet is now forwarded and its record released; the unregistering thread then sees a
  // use count of 0 and returns.
  gate.Open();
  delivering.join();
  unregistering.join();
  EXPECT_EQ(sentWhenReturned, 1u) << "the packet in flight is sent before unregistering returns";
  EXPECT_EQ(harness.PushText(0, 1, u"late"), 0u);
  // The count is still the one from the held packet, so the late packet added nothing.
  EXPECT_EQ(SentOnPath(harness.Host(), 0), 1u) << "nothing is sent for the path afterwards";
}

// Sends on three paths while their registrations change, and accepts only texts made wholly from
// one of the two settings.
TEST(CBasicFormatConcurrency, RegisteringWhileDeliveringNeverMixesSettings) {
  CBasicFormatPlugIn plugIn;
  CPlugInTestHarness harness(plugIn);
  ASSERT_EQ(harness.Init(), 0u);
  constexpr uint8_t kPaths = 3;
  // Prefix and suffix carry the same letter, so a packet built from two settings would show as
  // A(data)B or B(data)A.
  const char* const steps[] = {"<PlugIn><Prefix>A(</Prefix><Suffix>)A</Suffix><SendEnter>0</SendEnter></PlugIn>",
                               "<PlugIn><Prefix>B(</Prefix><Suffix>)B</Suffix><SendEnter>0</SendEnter></PlugIn>"};
  // All paths exist before the senders start, so the first packets have a record to use.
  for (uint8_t p = 0; p < kPaths; ++p) ASSERT_EQ(harness.Register(p, steps[0]), 0u);

  // Counts senders still at work. The loop below runs at least 60 rounds and goes on until this
  // reaches 0, so changes continue for as long as packets are sent.
  std::atomic<int> running{kPaths};
  std::vector<std::thread> senders;
  for (uint8_t p = 0; p < kPaths; ++p) {
    senders.emplace_back([&, p] {
      for (int i = 0; i < 1000; ++i) harness.PushText(p, 1, u"data");
      running.fetch_sub(1);
    });
  }
  // The main thread changes, removes and adds paths as the engine does on profile
  // changes, for as long as packets are being sent.
  for (int round = 0; round < 60 || running.load() > 0; ++round) {
    const uint8_t path = static_cast<uint8_t>(round % kPaths);
    // Each call adds a record until a path has 255. From then on RegisterDataPath swaps the newest
    // record's settings under its lock, which must not happen halfway through a packet.
    harness.Register(path, steps[round % 2]);
    // With three paths this is true exactly when path is 0, so path 0 is removed and added again
    // while paths 1 and 2 only gain registrations.
    if (round % 3 == 0) {
      harness.Unregister(path);
      // Uses the other settings than the call above: round 0 registers A, removes the path and
      // registers B.
      harness.Register(path, steps[(round + 1) % 2]);
    }
  }
  for (std::thread& sender : senders) sender.join();

  const auto sent = harness.Host().Sent();
  // No exact number is expected, because packets that arrive while path 0 has no record are
  // dropped.
  EXPECT_FALSE(sent.empty());
  for (const SentPacket& packet : sent) {
    const std::u16string text = packet.Text();
    // The text is narrowed only for the failure message; the expected texts are plain ASCII.
    ASSERT_TRUE(text == u"A(data)A" || text == u"B(data)B") << std::string(text.begin(), text.end());
  }
}

}  // namespace
