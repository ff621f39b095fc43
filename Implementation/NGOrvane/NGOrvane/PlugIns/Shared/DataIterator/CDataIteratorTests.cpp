// Tests of CDataIterator's backslash sequences: a table of packet texts and the
// characters (with their expansion and virtual-key flags) the iterator hands out, run
// for UTF-16 and 8-bit packets, with and without the ControlCode bit; the macro
// failures and their warnings; and packets long enough to show that nothing grows
// with the input but the input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CDataIterator.h"
#include "PlugInTestHarness.h"
#include "Testing/DeviceFixture.h"

namespace {

// What the iterator handed out: the characters, and per character '.' plain,
// 'E' from an expansion, 'V' from an expansion with the virtual-key flag.
struct Output {
  std::u16string Text;
  std::string Flags;
};

Output ReadAll(CDataIterator& iterator, const DataPacket& packet) {
  Output out;
  iterator.Begin(&packet);
  WCHAR c = 0;
  while (iterator.Next(&c) != 0) {
    out.Text += c;
    out.Flags += iterator.IsVirtualKey() ? 'V' : iterator.WasExpanded() ? 'E' : '.';
  }
  return out;
}

// A packet over text (kept in *bytes for 8-bit packets).
DataPacket MakePacket(const std::u16string& text, bool utf16, uint8_t controlCode, std::string* bytes) {
  DataPacket packet;
  packet.Source = SourceScanner;
  packet.Codec = 0x35;
  packet.PacketEncoding = utf16 ? EncodingUtf16 : EncodingBytes;
  packet.ControlCode = controlCode & 0x0F;
  packet.DataLength = static_cast<uint32_t>(text.size());
  if (utf16) {
    packet.Data = text.data();
  } else {
    bytes->clear();
    for (char16_t c : text) bytes->push_back(static_cast<char>(c));
    packet.Data = bytes->data();
  }
  return packet;
}

bool FitsBytes(const std::u16string& text) {
  for (char16_t c : text) {
    if (c > 0xFF) return false;
  }
  return true;
}

struct SequenceCase {
  const char* Name;
  std::u16string Input;
  uint32_t Escapes;
  std::u16string Text;
  std::string Flags;
  std::u16string Warning;  // the one level-2 line expected, or empty for none
};

const std::vector<SequenceCase>& SequenceCases() {
  static const std::vector<SequenceCase> cases = {
      {"tab", u"A\\tB", 1, u"A\tB", ".E.", u""},
      {"escapes off", u"A\\tB", 0, u"A\\tB", "....", u""},
      {"escapes off keep macros", u"\\m01\\x41", 0, u"\\m01\\x41", "........", u""},
      {"control letters", u"\\a\\A\\b\\B\\f\\F\\t\\T", 1, u"\a\a\b\b\f\f\t\t", "EEEEEEEE", u""},
      {"n and r are both CR", u"\\n\\N\\r\\R", 1, u"\r\r\r\r", "EEEE", u""},
      {"u four digits", u"\\u0041\\U004a", 1, u"AJ", "EE", u""},
      {"u wide character", u"\\u20AC", 1, u"\u20AC", "E", u""},
      {"x two digits", u"\\x41\\X7e", 1, u"A~", "EE", u""},
      {"v virtual key", u"a\\v0Db", 1, u"a\rb", ".V.", u""},
      {"V upper case", u"\\V41", 1, u"A", "V", u""},
      {"zero values give nothing", u"a\\x00\\u0000\\v00b", 1, u"ab", "..", u""},
      {"bad digit drops what was read", u"\\x4Zq", 1, u"\\q", "..", u""},
      {"bad first digit", u"\\xZ1", 1, u"\\1", "..", u""},
      {"digits cut by the end", u"\\u12", 1, u"\\", ".", u""},
      {"x at the end", u"\\x", 1, u"\\", ".", u""},
      {"unknown letter dropped", u"\\qX", 1, u"\\X", "..", u""},
      {"second backslash dropped", u"\\\\b", 1, u"\\b", "..", u""},
      {"upper-case M is no macro", u"\\M12", 1, u"\\12", "...", u""},
      {"s and e go out whole", u"\\se", 1, u"\\se", "...", u""},
      {"S E e", u"\\Sx\\Ey\\e", 1, u"\\Sx\\Ey\\e", "........", u""},
      {"trailing backslash", u"ab\\", 1, u"ab\\", "...", u""},
      {"expanded backslash is not read again", u"\\x5Cm01", 1, u"\\m01", "E...", u""},
      {"macro with nothing after m", u"a\\m", 1, u"a\\m", ".EE", u"Macro contains zero characters : \\m"},
      {"macro with one character", u"\\m0", 1, u"\\m0", "EEE", u"Macro is having only one character : \\m0"},
      {"macro of unknown group", u"\\m8xz", 1, u"\\m8xz", "EEEE.", u"Invalid macro code : \\m8x"},
      {"macro of unknown item", u"\\m09", 1, u"\\m09", "EEEE", u"Invalid macro code : \\m09"},
      {"macro label type", u"[\\m01]", 1, u"[EAN 13]", ".EEEEEE.", u""},
      {"raw unit above 0xFF", u"\u20AC\\t", 1, u"\u20AC\t", ".E", u""},
      {"8-bit high byte widened", u"\u00E9\\x", 1, u"\u00E9\\", "..", u""},
  };
  return cases;
}

class CDataIteratorTest : public Platform::Testing::CDeviceTest {};

TEST_F(CDataIteratorTest, SequencesYieldTheirCharacters) {
  for (const SequenceCase& sequence : SequenceCases()) {
    for (const bool utf16 : {true, false}) {
      if (!utf16 && !FitsBytes(sequence.Input)) continue;
      for (const uint8_t controlCode : {uint8_t{0}, ControlEscapes}) {
        SCOPED_TRACE(std::string(sequence.Name) + (utf16 ? " utf16" : " bytes") + (controlCode != 0 ? " control" : ""));
        PlugInTesting::CRecordingHost host;
        CDataIterator iterator;
        iterator.SetHost(&host);
        iterator.SetEscapes(sequence.Escapes);
        std::string bytes;
        const DataPacket packet = MakePacket(sequence.Input, utf16, controlCode, &bytes);
        const Output out = ReadAll(iterator, packet);
        EXPECT_EQ(out.Text, sequence.Text);
        EXPECT_EQ(out.Flags, sequence.Flags);
        const std::vector<PlugInTesting::LogLine> logs = host.Logs();
        if (sequence.Warning.empty()) {
          EXPECT_TRUE(logs.empty());
        } else {
          ASSERT_EQ(logs.size(), 1u);
          EXPECT_EQ(logs[0].Level, 2u);
          EXPECT_EQ(logs[0].Text, sequence.Warning);
        }
      }
    }
  }
}

TEST_F(CDataIteratorTest, EndAndRestart) {
  CDataIterator iterator;
  WCHAR c = u'?';
  EXPECT_EQ(iterator.Next(&c), 0u) << "nothing begun";
  iterator.Begin(nullptr);
  EXPECT_EQ(iterator.Next(&c), 0u);
  DataPacket noData;
  noData.DataLength = 5;
  iterator.Begin(&noData);
  EXPECT_EQ(iterator.Next(&c), 0u) << "a length without data reads nothing";
  EXPECT_EQ(c, u'?');

  // Begin drops the rest of a pending expansion; a macro failure without host logs nowhere.
  const std::u16string first = u"\\m8x";
  const std::u16string second = u"Z";
  std::string bytes;
  const DataPacket one = MakePacket(first, true, 0, &bytes);
  const DataPacket two = MakePacket(second, true, 0, &bytes);
  iterator.Begin(&one);
  ASSERT_EQ(iterator.Next(&c), 1u);
  EXPECT_EQ(c, u'\\');
  EXPECT_EQ(ReadAll(iterator, two).Text, u"Z");
  EXPECT_EQ(iterator.Next(&c), 0u);
  EXPECT_EQ(iterator.Next(&c), 0u) << "the end stays the end";
}

TEST_F(CDataIteratorTest, FlagsFollowTheLastCharacter) {
  CDataIterator iterator;
  std::string bytes;
  const std::u16string text = u"\\v41x";
  const DataPacket packet = MakePacket(text, true, 0, &bytes);
  iterator.Begin(&packet);
  WCHAR c = 0;
  ASSERT_EQ(iterator.Next(&c), 1u);
  EXPECT_EQ(iterator.IsVirtualKey(), 1u);
  EXPECT_EQ(iterator.WasExpanded(), 1u);
  ASSERT_EQ(iterator.Next(&c), 1u);
  EXPECT_EQ(iterator.IsVirtualKey(), 0u);
  EXPECT_EQ(iterator.WasExpanded(), 0u);
  EXPECT_EQ(iterator.Next(&c), 0u);
  EXPECT_EQ(iterator.WasExpanded(), 0u);
}

// A million empty escapes before one character cost no stack, and a long packet of
// sequences and macros yields exactly its characters.
TEST_F(CDataIteratorTest, LongPacketsNeedNoStack) {
  std::u16string empty;
  for (int i = 0; i < 1000000; ++i) empty += u"\\x00";
  empty += u"Z";
  std::string bytes;
  CDataIterator iterator;
  Output out = ReadAll(iterator, MakePacket(empty, true, 0, &bytes));
  EXPECT_EQ(out.Text, u"Z");
  out = ReadAll(iterator, MakePacket(empty, false, 0, &bytes));
  EXPECT_EQ(out.Text, u"Z");

  std::u16string mixed;
  std::u16string expected;
  for (int i = 0; i < 100000; ++i) {
    mixed += u"\\t\\m03\\q";
    expected += u"\t35\\";
  }
  out = ReadAll(iterator, MakePacket(mixed, true, 0, &bytes));
  EXPECT_EQ(out.Text, expected);
}

}  // namespace
