// Tests of the registry's text form: every kind of value survives writing and reading
// byte for byte, and hand-written files are read the way a person means them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Registry/PlatformRegistry.h"
#include "Registry/RegText.h"

namespace {

using Platform::CRegistryTree;
using Platform::RegRoot;

// The tests drive the text form from both ends. One builds a tree from a table of values, writes
// it, checks single lines, then reads it back and compares names, types and bytes. The other two
// start from literal text and check the resulting tree and the list of bad lines. Utf16Bytes makes
// the stored form of a string, with or without its terminator, and Reread joins parsing and
// applying on a fresh tree.
std::vector<BYTE> Utf16Bytes(std::u16string_view text, bool terminator) {
  std::vector<BYTE> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  if (terminator) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// Lines that were understood are applied even when bad is not empty, which the test of bad lines
// relies on.
CRegistryTree Reread(const std::string& text, std::vector<size_t>* bad) {
  CRegistryTree tree;
  Platform::ApplyRegChanges(Platform::ParseRegText(text, bad), &tree);
  return tree;
}

struct ValueCase {
  const char16_t* name;
  DWORD type;
  std::vector<BYTE> data;
  const char* expectedLine;  // the line as a person reads it in the file; null: not checked
};

TEST(RegText, EveryValueSurvivesWritingAndReading) {
  std::vector<BYTE> longBinary(100);
  // 100 bytes need about 300 columns and so force several wraps. The cast keeps the low byte: item
  // 37 is 259, stored as 3.
  for (size_t i = 0; i < longBinary.size(); ++i) longBinary[i] = static_cast<BYTE>(i * 7);
  // Names must differ by more than case, or SetValue would overwrite an earlier row and the count
  // below would not match. Strings with an inner zero pass their length, since the literal alone
  // would end at the zero. "Empty" holds a terminator of two bytes while "ZeroBytes" holds
  // nothing, so they need different forms.
  const std::vector<ValueCase> cases = {
      {u"Text", REG_SZ, Utf16Bytes(u"\\Temp\\OV \"log\"", true), "\"Text\"=\"\\\\Temp\\\\OV \\\"log\\\"\""},
      {u"", REG_SZ, Utf16Bytes(u"default", true), "@=\"default\""},
      {u"Empty", REG_SZ, Utf16Bytes(u"", true), "\"Empty\"=\"\""},
      {u"Accents \u00E9\U0001F600", REG_SZ, Utf16Bytes(u"\u00FC\u4E2D\U0001F600", true),
       "\"Accents \u00E9\U0001F600\"=\"\u00FC\u4E2D\U0001F600\""},
      {u"NoTerminator", REG_SZ, Utf16Bytes(u"IEMobile", false), nullptr},
      {u"OddSize", REG_SZ, {0x41, 0x00, 0x42}, "\"OddSize\"=hex(1):41,00,42"},
      {u"ZeroBytes", REG_SZ, {}, "\"ZeroBytes\"=hex(1):"},
      {u"InnerNul", REG_SZ, Utf16Bytes(std::u16string(u"a\0b", 3), true), nullptr},
      {u"LineBreak", REG_SZ, Utf16Bytes(u"a\r\nb", true), nullptr},
      {u"LoneSurrogate", REG_SZ, Utf16Bytes(std::u16string(1, char16_t(0xD800)), true), nullptr},
      {u"Number", REG_DWORD, {0x01, 0x00, 0x00, 0x80}, "\"Number\"=dword:80000001"},
      {u"ShortNumber", REG_DWORD, {0x01, 0x02}, "\"ShortNumber\"=hex(4):01,02"},
      {u"Blob", REG_BINARY, longBinary, nullptr},
      {u"List", REG_MULTI_SZ, Utf16Bytes(std::u16string(u"a\0bc\0", 5), true), nullptr},
      {u"Nothing", REG_NONE, {}, "\"Nothing\"=hex(0):"},
      {u"Expand", REG_EXPAND_SZ, Utf16Bytes(u"%x%", true), nullptr},
  };
  CRegistryTree tree;
  Platform::CRegKey& key = tree.Create(RegRoot::LocalMachine, {u"Software", u"T\u00E9st"}, nullptr);
  for (const ValueCase& row : cases) key.SetValue(row.name, row.type, row.data);
  tree.Create(RegRoot::ClassesRoot, {u".html"}, nullptr);  // an empty key must survive too

  const std::string text = Platform::WriteRegText(tree);
  EXPECT_EQ(0u, text.find("Windows Registry Editor Version 5.00\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\n[HKEY_LOCAL_MACHINE\\Software\\T\u00E9st]\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\n[HKEY_CLASSES_ROOT\\.html]\n")) << text;
  for (const ValueCase& row : cases) {
    if (row.expectedLine) {
      // The line breaks on both sides make this match a whole line and not part of a longer one.
      EXPECT_NE(std::string::npos, text.find(std::string("\n") + row.expectedLine + "\n")) << text;
    }
  }
  size_t longest = 0;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    // Every line the writer makes ends in a line break, so find succeeds for each start inside the
    // text.
    end = text.find('\n', start);
    longest = std::max(longest, end - start);
  }
  // Quoted lines are not wrapped but count here too, so the names and texts in the table have to
  // stay short.
  EXPECT_LE(longest, 80u) << "long hex lists are wrapped";

  std::vector<size_t> bad;
  const CRegistryTree back = Reread(text, &bad);
  EXPECT_TRUE(bad.empty());
  // Looked up in other case than it was created, including the accented letter, so folding beyond
  // ASCII is covered.
  const Platform::CRegKey* read = back.Find(RegRoot::LocalMachine, {u"SOFTWARE", u"t\u00C9st"});
  ASSERT_NE(nullptr, read);
  // Stops the test on a mismatch, as the loop below indexes both lists together.
  ASSERT_EQ(cases.size(), read->Values().size());
  for (size_t i = 0; i < cases.size(); ++i) {
    // An exact comparison at the same index: spelling and order must both have survived.
    EXPECT_EQ(cases[i].name, read->Values()[i].name);
    EXPECT_EQ(cases[i].type, read->Values()[i].type) << i;
    EXPECT_EQ(cases[i].data, read->Values()[i].data) << i;
  }
  EXPECT_NE(nullptr, back.Find(RegRoot::ClassesRoot, {u".HTML"}));
  // Writing what was read must give the same text, which also covers the order of keys.
  EXPECT_EQ(text, Platform::WriteRegText(back));
}

TEST(RegText, HandWrittenFileIsReadAsMeant) {
  // The first line that is not a comment is a section, so this also covers a missing header. The
  // hex list breaks after a comma and a backslash, and the last key is made, filled and deleted
  // within one text.
  const std::string text =
      "\xEF\xBB\xBF; written by hand, no header line\r\n"
      "[HKLM\\Software\\Halbrek\\Orvane\\Config\\Log]\r\n"
      "  \"LogPath\" = \"\\Temp\\Keep\"  \r\n"
      "\"LogLevel\"=DWORD:3\r\n"
      "\"Wrapped\"=hex:01,02,\\\r\n"
      "    03\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Gone]\r\n"
      "\"x\"=dword:1\r\n"
      "[-HKEY_CURRENT_USER\\Gone]\r\n";
  std::vector<size_t> bad;
  const CRegistryTree tree = Reread(text, &bad);
  EXPECT_TRUE(bad.empty());
  const Platform::CRegKey* key =
      tree.Find(RegRoot::LocalMachine, {u"Software", u"Halbrek", u"Orvane", u"Config", u"Log"});
  ASSERT_NE(nullptr, key);
  ASSERT_NE(nullptr, key->FindValue(u"logpath"));
  // Neither backslash stands before a quote or another backslash, so both are kept as they are.
  EXPECT_EQ(Utf16Bytes(u"\\Temp\\Keep", true), key->FindValue(u"LogPath")->data);
  EXPECT_EQ((std::vector<BYTE>{3, 0, 0, 0}), key->FindValue(u"LogLevel")->data);
  // The two halves join to "01,02,03"; the comma before the backslash is no trailing comma.
  EXPECT_EQ((std::vector<BYTE>{1, 2, 3}), key->FindValue(u"Wrapped")->data);
  EXPECT_EQ(nullptr, tree.Find(RegRoot::CurrentUser, {u"Gone"}));
}

TEST(RegText, LinesNotUnderstoodAreCountedAndSkipped) {
  const std::string text =
      "Windows Registry Editor Version 5.00\n"  // 1
      "\n"                                      // 2
      "\"Orphan\"=dword:1\n"                    // 3: no key yet
      "[HKEY_LOCAL_MACHINE\\Good]\n"            // 4
      "\"Kept\"=dword:00000002\n"               // 5
      "\"Unterminated=\"x\"\n"                  // 6
      "\"Bad\"=dword:123456789\n"               // 7: nine digits
      "\"Bad2\"=hex:1,zz\n"                     // 8
      "\"Bad3\"=hex:01,\n"                      // 9: trailing comma
      "\"Bad4\"=\"x\" trailing\n"               // 10
      "[HKEY_NOWHERE\\Key]\n"                   // 11
      "[HKEY_LOCAL_MACHINE\\a\\\\b]\n"          // 12: empty component
      "garbage\n"                               // 13
      "[-HKEY_LOCAL_MACHINE]\n";                // 14: a root cannot go
  std::vector<size_t> bad;
  const CRegistryTree tree = Reread(text, &bad);
  EXPECT_EQ((std::vector<size_t>{3, 6, 7, 8, 9, 10, 11, 12, 13, 14}), bad);
  const Platform::CRegKey* key = tree.Find(RegRoot::LocalMachine, {u"Good"});
  ASSERT_NE(nullptr, key);
  ASSERT_EQ(1u, key->Values().size());
  EXPECT_EQ(u"Kept", key->Values()[0].name);
}

}  // namespace
